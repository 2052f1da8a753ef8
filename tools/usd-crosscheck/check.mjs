// Loads crate files with the tinyusdz WebAssembly reader and prints, for each, the meshes it
// finds with their point, index and colour counts and material, so they can be compared with what
// write_crates printed. Usage (see README.md): node check.mjs FOLDER_WITH_NODE_MODULES FILE...
import { readFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { pathToFileURL } from 'node:url';

const [modules, ...files] = process.argv.slice(2);
if (!modules || files.length === 0) {
  console.error('usage: node check.mjs FOLDER_WITH_NODE_MODULES FILE...');
  process.exit(2);
}
// The package's module is built for browsers only: it is shown a browser-like environment and
// handed the WebAssembly bytes directly instead of fetching them.
const pkg = join(modules, 'node_modules/tinyusdz');
process.type = 'renderer';
globalThis.window = globalThis;
const init = (await import(pathToFileURL(join(pkg, 'tinyusdz.js')).href)).default;
const native = await init({ wasmBinary: readFileSync(join(pkg, 'tinyusdz.wasm')) });
let failed = false;
for (const file of files) {
  const usd = new native.TinyUSDZLoaderNative();
  if (!usd.loadFromBinary(new Uint8Array(readFileSync(file)), basename(file))) {
    console.log(`${basename(file)}: not loaded: ${usd.error()}`);
    failed = true;
    continue;
  }
  // The layer as the reader understood it, written back as text: prims, values, metadata.
  const layer = new native.TinyUSDZLoaderNative();
  if (layer.loadAsLayerFromBinary(new Uint8Array(readFileSync(file)), basename(file))) {
    const text = layer.layerToString().split('\n');
    const colours = text.find((line) => line.includes('primvars:displayColor')) ?? '';
    console.log(`${basename(file)}: displayColor ${(colours.match(/\(/g) ?? []).length - 1} ` +
                `colours, ${text.filter((line) => line.includes('material:binding')).length} binding`);
  }
  for (let i = 0; i < usd.numMeshes(); ++i) {
    const mesh = usd.getMesh(i);
    const points = mesh.points ? mesh.points.length / 3 : 0;
    const triangles = mesh.faceVertexIndices ? mesh.faceVertexIndices.length / 3 : 0;
    console.log(`${basename(file)}: mesh ${mesh.primName ?? i}: ${points} points, ` +
                `${triangles} triangles, material ${mesh.materialId}`);
  }
}
process.exit(failed ? 1 : 0);
