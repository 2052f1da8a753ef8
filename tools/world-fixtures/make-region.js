// Writes tests/fixtures/worlds/prismarine/region/r.0.0.mca with an outside writer: chunks (0, 0),
// (1, 0), (0, 1) and (1, 1), each with one layer of its own block at y 64 (stone, dirt, sand,
// gravel, as the damaged-region tests expect). Run with `node make-region.js` after `npm ci`.
'use strict'
const path = require('path')
const fs = require('fs')
const version = '1.20'
const registry = require('prismarine-registry')(version)
const Chunk = require('prismarine-chunk')(registry)
const { Anvil } = require('prismarine-provider-anvil')
const Vec3 = require('vec3')

const folder = path.join(__dirname, '..', '..', 'tests', 'fixtures', 'worlds', 'prismarine', 'region')
fs.rmSync(folder, { recursive: true, force: true })
fs.mkdirSync(folder, { recursive: true })

async function main () {
  const anvil = new (Anvil(version))(folder)
  const blocks = ['stone', 'dirt', 'sand', 'gravel']
  for (const [x, z] of [[0, 0], [1, 0], [0, 1], [1, 1]]) {
    const chunk = new Chunk({ minY: -64, worldHeight: 384 })
    const state = registry.blocksByName[blocks[x + 2 * z]].defaultState
    for (let bx = 0; bx < 16; ++bx) {
      for (let bz = 0; bz < 16; ++bz) chunk.setBlockStateId(new Vec3(bx, 64, bz), state)
    }
    await anvil.save(x, z, chunk)
  }
  await anvil.close()
}
main().catch((error) => { console.error(error); process.exit(1) })
