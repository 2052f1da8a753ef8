// A small stand-in for the game's script module, as far as the job script uses it: a world of
// blocks keyed by position, structures that set blocks and their block data when placed, captured
// templates, dynamic properties and a tick queue the test drains.
const blocks = new Map();
const structures = new Map();
const captured = new Map();
const properties = new Map();
const queue = [];

const key = (p) => `${p.x},${p.y},${p.z}`;

function makeBlock(cell, dim, p) {
  return {
    typeId: cell.type,
    setType(type) {
      blocks.set(`${dim}|${key(p)}`, { type });
    },
    isWaterlogged: Boolean(cell.water),
    permutation: { getAllStates: () => ({ ...(cell.states ?? {}) }) },
    getComponent(name) {
      if (name !== "minecraft:sign" || cell.sign === undefined) return undefined;
      return { getText: (side) => cell.sign[side], isWaxed: Boolean(cell.sign.waxed) };
    },
  };
}

const dimensions = new Map();
function dimension(id) {
  if (!dimensions.has(id)) {
    dimensions.set(id, {
      id,
      getBlock(p) {
        const cell = blocks.get(`${id}|${key(p)}`);
        return cell === undefined ? undefined : makeBlock(cell, id, p);
      },
    });
  }
  return dimensions.get(id);
}

export const world = {
  getDimension: (id) => dimension(id),
  getDynamicProperty: (name) => properties.get(name),
  setDynamicProperty: (name, value) => {
    properties.set(name, value);
    stub.receipts.push(value);
  },
  structureManager: {
    place(name, dim, origin) {
      const cells = structures.get(name);
      if (cells === undefined) throw new Error(`no structure ${name}`);
      for (const cell of cells) {
        const p = { x: origin.x + cell.dx, y: origin.y + cell.dy, z: origin.z + cell.dz };
        blocks.set(`${dim.id}|${key(p)}`, { ...cell.block });
      }
      stub.placed.push(name);
    },
    createFromWorld(name, dim, from, to) {
      const cells = [];
      for (let x = from.x; x <= to.x; x += 1)
        for (let y = from.y; y <= to.y; y += 1)
          for (let z = from.z; z <= to.z; z += 1) {
            const cell = blocks.get(`${dim.id}|${key({ x, y, z })}`);
            if (cell !== undefined) cells.push({ x, y, z, ...cell });
          }
      captured.set(name, cells);
      return { id: name };
    },
  },
};

export const system = {
  run: (fn) => queue.push(fn),
  runTimeout: (fn) => queue.push(fn),
};

// What the test sets up and reads back.
export const stub = {
  receipts: [],
  placed: [],
  captured,
  setBlock: (dim, p, cell) => blocks.set(`${dim}|${key(p)}`, cell),
  block: (dim, p) => blocks.get(`${dim}|${key(p)}`),
  removeBlock: (dim, p) => blocks.delete(`${dim}|${key(p)}`),
  defineStructure: (name, cells) => structures.set(name, cells),
  drain(limit = 10000) {
    for (let i = 0; i < limit && queue.length > 0; i += 1) queue.shift()();
  },
  pending: () => queue.length,
};
