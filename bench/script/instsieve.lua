-- A sieve of primes below 30000 over a table held by self, ten times.
local t0 = os.clock()
local self = {}
local n = 30000
self.flags = {}
for run = 1, 10 do
    local i = 0
    while i < n do self.flags[i] = 1; i = i + 1 end
    self.count = 0
    i = 2
    while i < n do
        if self.flags[i] == 1 then
            self.count = self.count + 1
            local j = i * i
            while j < n do self.flags[j] = 0; j = j + i end
        end
        i = i + 1
    end
end
print(string.format("%.17g %.6f", self.count, os.clock() - t0))
