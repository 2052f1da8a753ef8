// Loads USD files (text, crate or package) with the tinyusdz WebAssembly reader and prints, for
// each, what it read: the layer's metadata, material bindings and meshes with their point, face,
// colour and triangle counts. Given expected values (--expect FILE.json, any number of times,
// each a list of {"files": [names], ...values}), every file must have them and match them, or the
// check fails. Usage (see README.md):
//   node check.mjs FOLDER_WITH_NODE_MODULES [--expect FILE.json]... FILE...
import { readFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { pathToFileURL } from 'node:url';

const args = process.argv.slice(2);
const modules = args.shift();
const expectations = new Map();
const files = [];
for (let i = 0; i < args.length; ++i) {
  if (args[i] === '--expect' && i + 1 < args.length) {
    for (const entry of JSON.parse(readFileSync(args[++i], 'utf8'))) {
      for (const name of entry.files) expectations.set(name, entry);
    }
  } else {
    files.push(args[i]);
  }
}
if (!modules || files.length === 0) {
  console.error('usage: node check.mjs FOLDER_WITH_NODE_MODULES [--expect FILE.json]... FILE...');
  process.exit(2);
}
const strict = expectations.size > 0;

// The package's module is built for browsers only: it is shown a browser-like environment and
// handed the WebAssembly bytes directly instead of fetching them.
const pkg = join(modules, 'node_modules/tinyusdz');
process.type = 'renderer';
globalThis.window = globalThis;
const init = (await import(pathToFileURL(join(pkg, 'tinyusdz.js')).href)).default;
const native = await init({ wasmBinary: readFileSync(join(pkg, 'tinyusdz.wasm')) });

// The entries of the array value on an attribute line: tuples, or plain numbers.
function arrayCount(line) {
  const open = line.indexOf('['), close = line.lastIndexOf(']');
  if (open < 0 || close < open) return 0;
  const body = line.slice(open + 1, close).trim();
  if (body === '') return 0;
  return body.includes('(') ? (body.match(/\(/g) ?? []).length : body.split(',').length;
}

// The layer as the reader understood it, written back as text and walked line by line: the prim
// path of every line follows the "def ..." lines and their braces.
function readLayer(text) {
  const layer = { meshes: new Map(), bindings: [] };
  const metadata = (key) => text.match(new RegExp(`^\\s*${key} = "?([^"\\n]*)"?$`, 'm'))?.[1];
  layer.defaultPrim = metadata('defaultPrim');
  layer.upAxis = metadata('upAxis');
  const metres = metadata('metersPerUnit');
  layer.metersPerUnit = metres === undefined ? undefined : Number(metres);
  const stack = [];
  let pending = null;
  for (const line of text.split('\n')) {
    const trimmed = line.trim();
    const def = trimmed.match(/^(?:def|over|class)\b[^"]*"([^"]+)"/);
    if (def) {
      pending = { name: def[1], mesh: /^def\s+Mesh\b/.test(trimmed) };
      continue;
    }
    if (trimmed === '{') {
      stack.push(pending ?? { name: '' });
      const path = '/' + stack.map((prim) => prim.name).join('/');
      if (pending?.mesh) layer.meshes.set(path, { layerPoints: 0, displayColors: 0, faces: 0 });
      pending = null;
      continue;
    }
    if (trimmed === '}') {
      stack.pop();
      continue;
    }
    const mesh = layer.meshes.get('/' + stack.map((prim) => prim.name).join('/'));
    const binding = trimmed.match(/^rel material:binding = <([^>]*)>/);
    if (binding) layer.bindings.push(binding[1]);
    if (!mesh) continue;
    if (/ points = \[/.test(trimmed)) mesh.layerPoints = arrayCount(trimmed);
    if (/ primvars:displayColor = \[/.test(trimmed)) mesh.displayColors = arrayCount(trimmed);
    if (/ faceVertexCounts = \[/.test(trimmed)) mesh.faces = arrayCount(trimmed);
  }
  return layer;
}

// Every node of the reader's scene tree, by prim path.
function sceneNodes(usd) {
  const nodes = new Map();
  const visit = (node) => {
    if (!node) return;
    nodes.set(node.absPath, node);
    for (const child of node.children ?? []) visit(child);
  };
  for (let i = 0; i < usd.numRootNodes(); ++i) visit(usd.getRootNode(i));
  return nodes;
}

const same = (a, b) =>
  Array.isArray(a)
    ? Array.isArray(b) && a.length === b.length && a.every((value, i) => same(value, b[i]))
    : typeof a === 'number'
      ? typeof b === 'number' && Math.abs(a - b) <= 1e-6 * Math.max(1, Math.abs(a))
      : a === b;

function check(file) {
  const name = basename(file);
  const bytes = new Uint8Array(readFileSync(file));
  const usd = new native.TinyUSDZLoaderNative();
  if (!usd.loadFromBinary(bytes, name)) return [`not loaded: ${usd.error()}`];
  const layerReader = new native.TinyUSDZLoaderNative();
  if (!layerReader.loadAsLayerFromBinary(bytes, name)) {
    return [`not loaded as a layer: ${layerReader.error()}`];
  }
  const layer = readLayer(layerReader.layerToString());
  const nodes = sceneNodes(usd);
  const read = {
    defaultPrim: layer.defaultPrim,
    upAxis: layer.upAxis,
    metersPerUnit: layer.metersPerUnit,
    bindings: [...layer.bindings].sort(),
    meshes: [],
  };
  for (let i = 0; i < usd.numMeshes(); ++i) {
    const mesh = usd.getMesh(i);
    const matrix = nodes.get(mesh.absPath)?.globalMatrix;
    const material = mesh.materialId >= 0 ? usd.getMaterial(mesh.materialId) : undefined;
    read.meshes.push({
      path: mesh.absPath,
      ...(layer.meshes.get(mesh.absPath) ?? {}),
      points: mesh.points ? mesh.points.length / 3 : 0,
      triangles: mesh.faceVertexIndices ? mesh.faceVertexIndices.length / 3 : 0,
      translate: matrix ? [matrix[12], matrix[13], matrix[14]] : undefined,
      diffuseColor: material?.diffuseColor,
    });
  }
  console.log(`${name}: ${read.defaultPrim} (up ${read.upAxis}, ${read.metersPerUnit} m), ` +
              `bindings ${read.bindings.join(' ')}`);
  for (const mesh of read.meshes) {
    console.log(`${name}: mesh ${mesh.path}: ${mesh.layerPoints} points, ${mesh.faces} faces, ` +
                `${mesh.displayColors} colours; read as ${mesh.points} points, ` +
                `${mesh.triangles} triangles at (${mesh.translate}), material colour ` +
                `(${mesh.diffuseColor})`);
  }
  if (!strict) return [];
  const expected = expectations.get(name);
  if (!expected) return ['no expected values for this file'];
  const faults = [];
  for (const key of ['defaultPrim', 'upAxis', 'metersPerUnit']) {
    if (!same(expected[key], read[key])) faults.push(`${key} ${read[key]}, expected ${expected[key]}`);
  }
  if (!same([...expected.bindings].sort(), read.bindings)) {
    faults.push(`bindings ${read.bindings}, expected ${[...expected.bindings].sort()}`);
  }
  if (read.meshes.length !== expected.meshes.length) {
    faults.push(`${read.meshes.length} meshes, expected ${expected.meshes.length}`);
  }
  for (const want of expected.meshes) {
    const got = read.meshes.find((mesh) => mesh.path === want.path);
    if (!got) {
      faults.push(`no mesh ${want.path}`);
      continue;
    }
    for (const [key, value] of Object.entries(want)) {
      if (!same(value, got[key])) faults.push(`${want.path} ${key} ${got[key]}, expected ${value}`);
    }
  }
  return faults;
}

let failed = false;
for (const file of files) {
  for (const fault of check(file)) {
    console.log(`${basename(file)}: FAILED: ${fault}`);
    failed = true;
  }
}
process.exit(failed ? 1 : 0);
