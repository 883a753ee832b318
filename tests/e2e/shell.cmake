# e2e tests: shell
