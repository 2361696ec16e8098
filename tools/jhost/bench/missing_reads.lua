-- The same work as missing_reads.j (an unset element reads as 0).
local report = dofile((arg[0]:match("^(.*)/") or ".") .. "/report.lua")
local start = os.clock()
local values = {}
local i = 0
local missing = 0
while i < 60000 do
  values[i] = i + 1
  i = i + 1
end
i = 0
while i < 200000 do
  if (values[131072 + i % 60000] or 0) == 0 then missing = missing + 1 end
  i = i + 1
end
report(start, {"integer", missing})
