# e2e tests: play
