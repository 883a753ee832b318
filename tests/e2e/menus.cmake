# e2e tests: menus
