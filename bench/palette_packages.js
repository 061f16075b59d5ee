// Times the JavaScript palette packages on the same files as palette_benchmark, from bytes in
// memory (colorthief: from the file) to a palette: node bench/palette_packages.js FILE... (prints one JSON line per package).
'use strict';
const fs = require('fs');
const ColorThief = require('colorthief');
const ColorThiefSharp = require('colorthief-sharp');
const { Vibrant } = require('node-vibrant/node');

// Passes over all inputs; per image, the mean of all passes and of the fastest pass (on a shared
// machine the fastest pass is the steadiest figure).
async function timePerImage(name, inputs, paletteOf) {
  await paletteOf(inputs[0]);  // warm up
  const passes = 5;
  const passTimes = [];
  for (let pass = 0; pass < passes; ++pass) {
    const started = process.hrtime.bigint();
    for (const input of inputs) await paletteOf(input);
    passTimes.push(Number(process.hrtime.bigint() - started) / 1e6 / inputs.length);
  }
  return {
    package: name,
    images: inputs.length * passes,
    millisecondsPerImage: passTimes.reduce((sum, time) => sum + time, 0) / passes,
    fastestPassMillisecondsPerImage: Math.min(...passTimes),
  };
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
    await timePerImage('colorthief 2.4.0', files, (file) => ColorThief.getPalette(file, 5)),
    // colorthief 3 takes the bytes and decodes them natively through sharp (libvips).
    await timePerImage('colorthief 3.5.0 (sharp)', buffers, (buffer) => ColorThiefSharp.getPalette(buffer, { colorCount: 5 })),
    // Vibrant.from(buffer) decodes with its bundled jimp and builds the swatches.
    await timePerImage('node-vibrant 4.0.4', buffers, (buffer) => Vibrant.from(buffer).getPalette()),
  ];
  for (const result of results) console.log(JSON.stringify(result));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
