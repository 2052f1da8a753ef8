// Runs the composed job script against the stand-in world of a scenario file and writes what
// happened: node job_script_driver.mjs scenario.json result.json
import { readFileSync, writeFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
import { stub } from "@minecraft/server";

const scenario = JSON.parse(readFileSync(process.argv[2], "utf8"));
for (const { p, cell } of scenario.blocks) stub.setBlock(scenario.dimension, p, cell);
for (const [name, cells] of Object.entries(scenario.structures)) stub.defineStructure(name, cells);

await import(pathToFileURL(scenario.main).href);
// The first attempt finds the late cells unloaded; they load before the next one.
stub.drain(1);
for (const { p, cell } of scenario.lateBlocks ?? []) stub.setBlock(scenario.dimension, p, cell);
stub.drain();

writeFileSync(process.argv[3], JSON.stringify({
  receipts: stub.receipts,
  placed: stub.placed,
  captured: Object.fromEntries(stub.captured),
  cells: scenario.report.map((p) => stub.block(scenario.dimension, p) ?? null),
  pending: stub.pending(),
}));
