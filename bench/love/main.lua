-- The peer of the game's level-1 frame, as a hobbyist would draw it in LÖVE 11:
-- the level background, a chain of rolling balls with their shadows moving
-- along a track, one draw call a sprite (LÖVE batches them itself). The ball
-- and shadow pictures are the game's own generated atlas frames.
--
--   love bench/love ATLAS.png ATLAS.xml BACKGROUND.jpg BALLS FRAMES
--
-- Quits after FRAMES frames and prints "frames N" on stdout.

local args = {}
local atlasImage, background, quads, shadowQuad
local balls, frames = 90, 600
local drawn = 0
local track = {}

local function readFile(path)
  local f = assert(io.open(path, "rb"))
  local s = f:read("*a")
  f:close()
  return s
end

local function imageFrom(path)
  return love.graphics.newImage(love.image.newImageData(love.filesystem.newFileData(readFile(path), path)))
end

-- The rolling frames of one colour and the shadow, from the atlas description.
local function framesOf(xml, prefix, image)
  local list = {}
  for name, x, y, w, h in xml:gmatch('name="([%w_]+)" x="(%d+)" y="(%d+)" width="(%d+)" height="(%d+)"') do
    if name:sub(1, #prefix) == prefix and name:sub(#prefix + 1):match("^%d+$") then
      list[#list + 1] = {name = name, q = love.graphics.newQuad(tonumber(x), tonumber(y), tonumber(w), tonumber(h),
                                                                image:getDimensions()), w = tonumber(w), h = tonumber(h)}
    end
  end
  table.sort(list, function(a, b) return a.name < b.name end)
  return list
end

-- A rounded-rectangle loop one unit a point, like a level's track.
local function makeTrack()
  local pts = {}
  local function line(x0, y0, x1, y1)
    local d = math.sqrt((x1 - x0) ^ 2 + (y1 - y0) ^ 2)
    for i = 0, math.floor(d) - 1 do
      pts[#pts + 1] = {x0 + (x1 - x0) * i / d, y0 + (y1 - y0) * i / d, math.atan2(y1 - y0, x1 - x0)}
    end
  end
  local function arc(cx, cy, r, a0)
    local n = math.floor(r * math.pi / 2)
    for i = 0, n - 1 do
      local a = a0 + (math.pi / 2) * i / n
      pts[#pts + 1] = {cx + r * math.cos(a), cy + r * math.sin(a), a + math.pi / 2}
    end
  end
  local l, t, r, b, rad = 150, 60, 986, 580, 90
  line(l + rad, t, r - rad, t); arc(r - rad, t + rad, rad, -math.pi / 2)
  line(r, t + rad, r, b - rad); arc(r - rad, b - rad, rad, 0)
  line(r - rad, b, l + rad, b); arc(l + rad, b - rad, rad, math.pi / 2)
  line(l, b - rad, l, t + rad); arc(l + rad, t + rad, rad, math.pi)
  return pts
end

function love.load(arg)
  args = arg
  atlasImage = imageFrom(args[1])
  local xml = readFile(args[2])
  background = imageFrom(args[3])
  balls = tonumber(args[4]) or balls
  frames = tonumber(args[5]) or frames
  quads = {}
  for _, c in ipairs({"red", "green", "blue", "yellow", "purple", "white"}) do quads[#quads + 1] = framesOf(xml, c, atlasImage) end
  shadowQuad = framesOf(xml, "ballShadow", atlasImage)[1]
  track = makeTrack()
  love.graphics.setDefaultFilter("linear", "linear")
end

function love.draw()
  local W, H = love.graphics.getDimensions()
  love.graphics.draw(background, 0, 0, 0, W / background:getWidth(), H / background:getHeight())
  local n = #track
  local head = drawn * 0.5
  local spacing = math.min(50, n / balls)
  -- Shadows first, then the balls over them, as the game layers them.
  for i = 0, balls - 1 do
    local p = track[math.floor(head + i * spacing) % n + 1]
    if shadowQuad then
      love.graphics.draw(atlasImage, shadowQuad.q, p[1] - 2, p[2] + 10, 0, 1, 1, shadowQuad.w / 2, shadowQuad.h / 2)
    end
  end
  for i = 0, balls - 1 do
    local p = track[math.floor(head + i * spacing) % n + 1]
    local set = quads[i % #quads + 1]
    local f = set[math.floor(drawn + i) % #set + 1]
    love.graphics.draw(atlasImage, f.q, p[1], p[2], p[3] - math.pi / 2, 1, 1, f.w / 2, f.h / 2)
  end
  drawn = drawn + 1
  if drawn >= frames then
    print("frames " .. drawn)
    love.event.quit()
  end
end
