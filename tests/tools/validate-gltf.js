// Runs the glTF validator on each file named (a .glb, or a .gltf with its buffers beside it) and
// prints one line per file: its name, the counts of errors, warnings, infos and hints, then one
// line per issue. Exit status 0 when no file has an error or a warning, 1 otherwise, 2 on misuse.
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');

async function validate(file) {
  const bytes = new Uint8Array(fs.readFileSync(file));
  const report = await validator.validateBytes(bytes, {
    uri: path.basename(file),
    maxIssues: 0,
    writeTimestamp: false,
    externalResourceFunction: (uri) =>
      new Promise((resolve, reject) => {
        fs.readFile(path.resolve(path.dirname(file), decodeURIComponent(uri)), (err, data) => {
          if (err) reject(err.toString());
          else resolve(new Uint8Array(data));
        });
      }),
  });
  const i = report.issues;
  console.log(`${file}: ${i.numErrors} errors, ${i.numWarnings} warnings, ${i.numInfos} infos, ${i.numHints} hints`);
  for (const m of i.messages) console.log(`  ${m.code} ${m.pointer || ''} ${m.message}`);
  return i.numErrors === 0 && i.numWarnings === 0;
}

(async () => {
  const files = process.argv.slice(2);
  if (files.length === 0) {
    console.error('usage: validate-gltf.js FILE...');
    process.exit(2);
  }
  let ok = true;
  for (const f of files) {
    try {
      if (!(await validate(f))) ok = false;
    } catch (e) {
      console.log(`${f}: not validated: ${e}`);
      ok = false;
    }
  }
  process.exit(ok ? 0 : 1);
})();
