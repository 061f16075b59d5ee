// Times sharp (libvips) on the palette of image files, from bytes in memory:
//   node bench/palette_sharp.js FILE...   (prints one JSON line per package and file)
// "sharp thumbnail" is libvips reducing to 48 px and handing out the raw pixels, the least a
// palette needs; colorthief 3 decodes through sharp and quantises.
'use strict';
const fs = require('fs');
const sharp = require('sharp');
const ColorThiefSharp = require('colorthief-sharp');

sharp.cache(false);  // every pass decodes, as ours does

async function fastest(run, passes) {
  await run();  // warm up
  let best = Infinity;
  for (let pass = 0; pass < passes; ++pass) {
    const started = process.hrtime.bigint();
    await run();
    best = Math.min(best, Number(process.hrtime.bigint() - started) / 1e6);
  }
  return best;
}

async function main() {
  const files = process.argv.slice(2);
  if (files.length === 0) {
    console.error('usage: node palette_sharp.js FILE...');
    process.exit(2);
  }
  for (const file of files) {
    const buffer = fs.readFileSync(file);
    const thumbnail = () => sharp(buffer).resize(48, 48, { fit: 'inside' }).raw().toBuffer();
    const palette = () => ColorThiefSharp.getPalette(buffer, { colorCount: 5 });
    console.log(JSON.stringify({ file, package: 'sharp thumbnail', fastestMilliseconds: await fastest(thumbnail, 7) }));
    console.log(JSON.stringify({ file, package: 'colorthief 3.5.0 (sharp)', fastestMilliseconds: await fastest(palette, 7) }));
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
