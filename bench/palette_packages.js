// Times the JavaScript palette packages on the same files as palette_benchmark, from bytes in
// memory (colorthief: from the file) to a palette: node bench/palette_packages.js FILE... (prints one JSON line per package).
'use strict';
const fs = require('fs');
const ColorThief = require('colorthief');
const Vibrant = require('node-vibrant');

async function timePerImage(name, inputs, paletteOf) {
  await paletteOf(inputs[0]);  // warm up
  const rounds = Math.max(1, Math.ceil(40 / inputs.length));
  const started = process.hrtime.bigint();
  for (let round = 0; round < rounds; ++round) {
    for (const input of inputs) await paletteOf(input);
  }
  const elapsed = Number(process.hrtime.bigint() - started) / 1e6;
  return { package: name, images: inputs.length * rounds, millisecondsPerImage: elapsed / (inputs.length * rounds) };
}

async function main() {
  const files = process.argv.slice(2);
  if (files.length === 0) {
    console.error('usage: node palette_packages.js FILE...');
    process.exit(2);
  }
  const buffers = files.map((file) => fs.readFileSync(file));
  const results = [
    // getPalette decodes (get-pixels with jpeg-js) and quantises. On node it takes a path, not a
    // buffer (get-pixels needs the file type it infers from the name), so its time includes
    // reading the file from the page cache: tens of microseconds of its tens of milliseconds.
    await timePerImage('colorthief', files, (file) => ColorThief.getPalette(file, 5)),
    // Vibrant.from(buffer) decodes with its bundled jimp and builds the swatches.
    await timePerImage('node-vibrant', buffers, (buffer) => Vibrant.from(buffer).getPalette()),
  ];
  for (const result of results) console.log(JSON.stringify(result));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
