-- The same work as words.j (SubString(s, i, i + 1) is string.sub(s, i + 1, i + 1)).
local report = dofile((arg[0]:match("^(.*)/") or ".") .. "/report.lua")
local start = os.clock()
local text = "the quick brown fox jumps over the lazy dog again and again"
local round = 0
local total = 0
local out, word, i, n, c
while true do
  if round >= 2000 then break end
  out = ""
  word = ""
  i = 0
  n = #text
  while true do
    if i >= n then break end
    c = string.sub(text, i + 1, i + 1)
    if c == " " then
      out = word .. " " .. out
      word = ""
    else
      word = word .. c
    end
    i = i + 1
  end
  out = word .. " " .. out
  total = total + #out
  round = round + 1
end
report(start, {"integer", total}, {"string", out})
