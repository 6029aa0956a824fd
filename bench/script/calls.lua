-- Calls of a small function with locals.
local t0 = os.clock()
local function clamp_step(v, lo, hi)
    if v < lo then v = lo end
    if v > hi then v = hi end
    return v * 2 - lo
end
local s = 0
for i = 0, 299999 do
    s = s + clamp_step(i % 17, 3, 12)
end
print(string.format("%.17g %.6f", s, os.clock() - t0))
