// A short run of the keyed-list benchmark (e2e/keyed_list_benchmark.mjs):
// every operation's result is checked on both sides; the figures are
// printed, not judged (run the benchmark itself for them).
import { test } from "node:test";
import { formatFigures, runKeyedListBenchmark } from "./keyed_list_benchmark.mjs";

test("the keyed-list operations give the same rows in the mini-app as written by hand", { timeout: 300000 }, async (t) => {
  const figures = await runKeyedListBenchmark({ rounds: 2 });
  for (const line of formatFigures(figures)) t.diagnostic(line);
});
