// Writes tests/fixtures/worlds/prismarine/level.dat with an outside NBT writer: a gzip level.dat
// named "Prismarine" of data version 3700 whose player stands at 8.5 64 8.5 in the overworld, as
// the level-data tests expect. Run with `node make-level.js` after `npm ci`.
'use strict'
const path = require('path')
const fs = require('fs')
const zlib = require('zlib')
const nbt = require('prismarine-nbt')

const file = path.join(__dirname, '..', '..', 'tests', 'fixtures', 'worlds', 'prismarine', 'level.dat')
const level = nbt.comp({
  Data: nbt.comp({
    LevelName: nbt.string('Prismarine'),
    DataVersion: nbt.int(3700),
    Player: nbt.comp({
      Pos: nbt.list(nbt.double([8.5, 64, 8.5])),
      Rotation: nbt.list(nbt.float([0, 0])),
      Dimension: nbt.string('minecraft:overworld')
    })
  })
})
fs.writeFileSync(file, zlib.gzipSync(nbt.writeUncompressed(level, 'big')))
