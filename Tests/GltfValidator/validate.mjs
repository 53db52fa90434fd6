// Runs the Khronos glTF validator over every GLB the test suites left for it (the WrittenGlbs
// folders under the build's Tests folder, or TESKU_GLB_DIR) and fails on any error or warning,
// or when it finds no file at all.
// Usage: node validate.mjs <build folder>
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const validator = require('gltf-validator');

const Build = path.resolve(process.argv[2] || 'build');

function findGlbs(folder, inWritten, found) {
	let entries = [];
	try { entries = fs.readdirSync(folder, { withFileTypes: true }); } catch { return found; }
	for (const entry of entries) {
		const full = path.join(folder, entry.name);
		if (entry.isDirectory()) { findGlbs(full, inWritten || entry.name === 'WrittenGlbs', found); }
		else if (inWritten && entry.name.toLowerCase().endsWith('.glb')) { found.push(full); }
	}
	return found;
}

const files = process.env.TESKU_GLB_DIR ? findGlbs(process.env.TESKU_GLB_DIR, true, []) : findGlbs(path.join(Build, 'Tests'), false, []);
if (files.length === 0) {
	console.error(`No GLB files were found under ${process.env.TESKU_GLB_DIR || path.join(Build, 'Tests')}: run the test suites first.`);
	process.exit(1);
}

let failed = 0;
for (const file of files.sort()) {
	let report;
	try {
		report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
			uri: path.basename(file),
			maxIssues: 100,
			externalResourceFunction: (uri) => Promise.reject(new Error(`external resource ${uri} is not allowed in a GLB upload`)),
		});
	} catch (error) {
		failed++;
		console.error(`${path.relative(Build, file)}: not read as glTF: ${error.message || error}`);
		continue;
	}
	const { numErrors, numWarnings, messages } = report.issues;
	if (numErrors > 0 || numWarnings > 0) {
		failed++;
		console.error(`${path.relative(Build, file)}: ${numErrors} errors, ${numWarnings} warnings`);
		for (const message of messages.filter((m) => m.severity <= 1)) {
			console.error(`  ${message.severity === 0 ? 'error' : 'warning'} ${message.code} ${message.pointer || ''}: ${message.message}`);
		}
	}
}
console.log(`glTF validator: ${files.length - failed} of ${files.length} GLB files pass with no errors or warnings.`);
process.exit(failed === 0 ? 0 : 1);
