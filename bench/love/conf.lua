-- The peer scene's window: the game's screen size, vsync asked for as the game does.
function love.conf(t)
  t.identity = "marble-vortex-peer"
  t.window.title = "Marble Vortex peer scene"
  t.window.width = 1136
  t.window.height = 640
  t.window.vsync = 1
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
  t.modules.physics = false
end
