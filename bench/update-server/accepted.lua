-- wrk script: counts answers other than an accepted login ("1"), so that
-- refusals, which cost no hashing, are not taken for logins.
local threads = {}
function setup(thread) table.insert(threads, thread) end
function init(args) refused = 0 end
function response(status, headers, body)
  if body ~= "1" then refused = refused + 1 end
end
function done(summary, latency, requests)
  local n = 0
  for _, t in ipairs(threads) do n = n + t:get("refused") end
  io.write(string.format("refused %d\n", n))
end
