// Drives the MCP endpoint of the headless editor and of the serve commandlet with the official MCP
// TypeScript SDK over the streamable HTTP transport, as an agent application would, and fails when
// any step misbehaves.
// Usage: node mcp-client-test.mjs <build folder>
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

const Here = path.dirname(fileURLToPath(import.meta.url));
const Root = path.resolve(Here, '..', '..');
const Build = process.argv[2] ? path.resolve(process.argv[2]) : path.join(Root, 'build');
const Program = path.join(Build, 'bin', 'UnrealEditor-Cmd');
// The editor module is loaded in both runs, so its Python and screenshot tools are listed in both.
const ExpectedTools = ['tesku_state', 'tesku_search', 'tesku_describe', 'tesku_run', 'tesku_wait', 'tesku_jobs', 'unreal_python', 'unreal_screenshot'];
// The actors the sample project's startup map holds, by label.
const SampleLevelActors = ['Floor', 'Table', 'Chair', 'Lamp', 'Ball'];
const SettingsSection = '[/Script/TeskuCore.TeskuSettings]';
const Runs = {
	editor: {
		what: 'the headless editor',
		args: (project, port) => [`-project=${project}`,
			`-ini:EditorSettings:${SettingsSection}:bAutostartServers=True,${SettingsSection}:bMcpEnabled=True,${SettingsSection}:bControlServerEnabled=True`],
		env: port => ({ TESKU_MCP_PORT: String(port) }),
		ready: 'The headless editor is up',
		stopped: 'The headless editor has stopped.',
	},
	commandlet: {
		what: 'the serve commandlet',
		args: (project, port) => [`-project=${project}`, '-run=TeskuServe', `port=${port}`],
		env: () => ({}),
		ready: 'TeskuServe listening on',
		stopped: 'TeskuServe stopped.',
	},
};
const WholeRunSeconds = 150;
// A real USD package written elsewhere: the shared test data beside the checkout (or its worktree folder).
const TestData = [process.env.TESKU_TESTDATA_DIR, path.join(Root, '..', 'shared', 'testdata'), path.join(Root, '..', '..', 'shared', 'testdata')]
	.find(folder => folder && fs.existsSync(path.join(folder, 'usd')));
// What they hold, in metres; the size is the box of the vertices.
const RealPackages = [
	{ name: 'BoxAnimated', triangles: 254, slots: ['inner', 'outer'], size: [1, 1, 1], textures: 0 },
	{ name: 'RoughnessTest', triangles: 504, slots: ['Const000', 'Const033', 'Const066', 'Tex000', 'Tex033', 'Tex066'], size: [13.244, 1.893, 5.228], textures: 2 },
	{ name: 'NormalsTextureBiasAndScale', triangles: 36, slots: ['RNormals', 'RNormalsReversedX0BiasZ', 'RNormalsReversedY'], size: [0.32, 0.32, 0.1], textures: 3 },
];

let Passed = 0;
let Failed = 0;

function report(name, error) {
	if (error) {
		Failed += 1;
		console.log(`not ok - ${name}: ${error instanceof Error ? error.message : error}`);
	} else {
		Passed += 1;
		console.log(`ok - ${name}`);
	}
}

/** Runs one step; a throw or a failed check inside it fails the step, and the run goes on. */
async function stepOf(name, body) {
	try {
		await body();
		report(name);
		return true;
	} catch (error) {
		report(name, error);
		return false;
	}
}

function check(condition, message) {
	if (!condition) throw new Error(message);
}

function freePort() {
	return new Promise((resolve, reject) => {
		const server = net.createServer();
		server.once('error', reject);
		server.listen(0, '127.0.0.1', () => {
			const { port } = server.address();
			server.close(() => resolve(port));
		});
	});
}

/** A scratch copy of the sample project and the plug-in with their own settings folders, so the run leaves nothing behind. */
function makeScratch() {
	const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tesku-mcp-client-'));
	const project = path.join(scratch, 'Project');
	fs.cpSync(path.join(Root, 'SampleProject'), project, {
		recursive: true,
		filter: source => !/[\\/](Saved|Intermediate)$/.test(source),
	});
	// The plug-in itself goes beside the project, which the engine searches first: what the run
	// writes into the plug-in's content (the atlas material a first preparation makes) stays here.
	const plugin = path.join(project, 'Plugins', 'Tesku');
	fs.mkdirSync(plugin, { recursive: true });
	fs.copyFileSync(path.join(Root, 'Tesku.uplugin'), path.join(plugin, 'Tesku.uplugin'));
	for (const folder of ['Content', 'Resources']) {
		if (fs.existsSync(path.join(Root, folder))) fs.cpSync(path.join(Root, folder), path.join(plugin, folder), { recursive: true });
	}
	for (const folder of ['config', 'documents']) fs.mkdirSync(path.join(scratch, folder));
	return { scratch, project };
}

/** The program as a child process, with its output kept for a failure report. */
function startServe(run, project, scratch, port, token) {
	const env = { ...process.env, XDG_CONFIG_HOME: path.join(scratch, 'config'), XDG_DOCUMENTS_DIR: path.join(scratch, 'documents') };
	for (const name of Object.keys(env)) if (name.startsWith('TESKU_')) delete env[name];
	// The renderer's compiled shaders go to the build folder, as the test binaries' do, not the user's cache.
	env.MESA_SHADER_CACHE_DIR = env.MESA_SHADER_CACHE_DIR || path.join(Build, 'mesa-shader-cache');
	// The token goes in the environment: a command line is readable by every local user.
	env.TESKU_MCP_TOKEN = token;
	Object.assign(env, run.env(port));
	const child = spawn(Program, run.args(project, port), {
		env,
		stdio: ['ignore', 'pipe', 'pipe'],
	});
	const serve = { child, output: '', exit: null };
	serve.exited = new Promise(resolve => {
		child.once('exit', (code, signal) => {
			serve.exit = { code, signal };
			resolve(serve.exit);
		});
		child.once('error', error => {
			serve.exit = { code: null, signal: null, error };
			resolve(serve.exit);
		});
	});
	child.stdout.on('data', chunk => { serve.output += chunk; });
	child.stderr.on('data', chunk => { serve.output += chunk; });
	return serve;
}

async function waitForListening(run, serve, seconds) {
	const deadline = Date.now() + seconds * 1000;
	while (Date.now() < deadline) {
		if (serve.output.includes(run.ready)) return;
		if (serve.exit) throw new Error(`${run.what} ended early (${JSON.stringify(serve.exit)})`);
		await new Promise(resolve => setTimeout(resolve, 50));
	}
	throw new Error(`${run.what} did not listen within ${seconds} s`);
}

function withTimeout(promise, seconds, what) {
	let timer;
	const timeout = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`${what} took over ${seconds} s`)), seconds * 1000); });
	return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

function newClient(url, token) {
	const client = new Client({ name: 'tesku-ci', version: '1.0.0' });
	const transport = new StreamableHTTPClientTransport(url, { requestInit: { headers: { Authorization: `Bearer ${token}` } } });
	return { client, transport };
}

/** The structured content of a tool result, checked to be what its text block says. */
function structured(result) {
	check(result && typeof result === 'object', 'no tool result');
	check(Array.isArray(result.content) && result.content.length >= 1, 'no content blocks');
	const text = result.content[result.content.length - 1];
	check(text.type === 'text', `the last block is ${text.type}, not text`);
	check(JSON.stringify(JSON.parse(text.text)) === JSON.stringify(result.structuredContent), 'the text block differs from the structured content');
	return result.structuredContent;
}

/** A command through tesku_run, its structured content and isError. */
async function runCommand(client, command, params, what = command) {
	const result = await withTimeout(client.callTool({ name: 'tesku_run', arguments: { command, params } }), 20, what);
	return { content: structured(result), isError: result.isError };
}

async function actorLabels(client) {
	const { content } = await runCommand(client, 'list_actors', {});
	return (content.result?.actors ?? []).map(actor => actor.name);
}

/** Slips an agent makes are refused naming what is wrong, and answers read as the level holds them. */
async function answersAnAgentCanTrust(step, client, project) {
	await step('tesku_run with params as JSON text is refused naming params, and the level stays', async () => {
		const result = await withTimeout(client.callTool({ name: 'tesku_run', arguments: { command: 'new_level', params: '{"template": "empty"}' } }), 20, 'new_level');
		check(result.isError === true, `isError ${result.isError}`);
		const { error } = structured(result);
		check(error?.code === 'invalid_params' && /^params /.test(error.message), `error ${JSON.stringify(error)}`);
		const labels = await actorLabels(client);
		check(labels.includes('Table'), `the sample level was replaced: ${JSON.stringify(labels)}`);
	});

	await step('tesku_run without a command, or with one that is not text, names command', async () => {
		for (const args of [{ params: {} }, { command: 7 }]) {
			const result = await withTimeout(client.callTool({ name: 'tesku_run', arguments: args }), 10, 'tesku_run');
			const { error } = structured(result);
			check(result.isError === true && error?.code === 'invalid_params' && /^command /.test(error.message), `${JSON.stringify(args)}: ${JSON.stringify(error)}`);
			check(!error.message.includes('None'), `message ${error.message}`);
		}
	});

	await step('a location no level can hold is refused naming location, and nothing is placed', async () => {
		const { content, isError } = await runCommand(client, 'spawn_static_mesh', { asset_path: '/Engine/BasicShapes/Cube', name: 'Far Away', location: [1e308, 0, 0] });
		check(isError === true && content.error?.code === 'invalid_params' && /^location /.test(content.error.message), `answer ${JSON.stringify(content)}`);
		check(!(await actorLabels(client)).includes('Far Away'), 'an actor was placed');
	});

	await step('coordinates read without float noise: 300 cm reads 3, 45 degrees read 45', async () => {
		const result = await withTimeout(client.callTool({ name: 'tesku_run', arguments: { command: 'spawn_static_mesh',
			params: { asset_path: '/Engine/BasicShapes/Cube', name: 'Measured', location: [3, 0.1, 0.3], rotation_deg: [0, 0, 45] } } }), 20, 'spawn');
		const { result: actor } = structured(result);
		check(JSON.stringify(actor?.location) === '[3,0.1,0.3]', `location ${JSON.stringify(actor?.location)}`);
		check(JSON.stringify(actor?.rotation_deg) === '[0,0,45]', `rotation ${JSON.stringify(actor?.rotation_deg)}`);
		// The text an agent reads holds no binary leftovers such as 3.0000000000000004.
		check(!/\d\.\d*0000000\d/.test(result.content[result.content.length - 1].text), 'float noise in the text');
		const { isError } = await runCommand(client, 'delete_actors', { actors: ['Measured'] });
		check(isError === false, 'the measured actor was not deleted');
	});

	await step('import_file reads a relative path from the project folder and refuses a read-only folder', async () => {
		fs.mkdirSync(path.join(project, 'Incoming'), { recursive: true });
		fs.writeFileSync(path.join(project, 'Incoming', 'Crate.obj'), 'o Crate\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n');
		const imported = await runCommand(client, 'import_file', { path: 'Incoming/Crate.obj' });
		check(imported.isError === false && (imported.content.result?.asset_paths ?? []).includes('/Game/Imported/Crate.Crate'), `import ${JSON.stringify(imported.content)}`);
		const refused = await runCommand(client, 'import_file', { path: 'Incoming/Crate.obj', destination: '/Engine/Imported' });
		check(refused.isError === true && refused.content.error?.code === 'read_only', `into /Engine: ${JSON.stringify(refused.content)}`);
	});
}

/** A command through tesku_run that must succeed: its result. */
async function runOk(client, command, params = {}) {
	const { content, isError } = await runCommand(client, command, params);
	check(isError === false && content.ok === true, `${command} answered ${JSON.stringify(content.error ?? content).slice(0, 300)}`);
	return content.result;
}

async function location(client, actor) {
	return (await runOk(client, 'get_actor', { actor })).location;
}

/** What an agent does in the headless editor: undo, the Tesku tab and its controls, the viewport, levels, assets. */
async function editorSteps(client, step) {
	await step('the plug-ins the plug-in declares are on', async () => {
		const plugins = (await runOk(client, 'get_state')).editor?.plugins ?? {};
		for (const plugin of ['GeometryScripting', 'USDImporter']) check(plugins[plugin] === true, `${plugin} reads ${plugins[plugin]}`);
		check(plugins.PythonScriptPlugin === false, 'Python reads on');
	});

	await step('a move is undone and redone through TRANSACTION UNDO and REDO', async () => {
		const before = await location(client, 'Table');
		await runOk(client, 'set_transform', { actor: 'Table', location: [2.5, -1, 0] });
		const moved = await location(client, 'Table');
		check(JSON.stringify(moved) === JSON.stringify([2.5, -1, 0]), `moved to ${JSON.stringify(moved)}`);
		const undo = await runOk(client, 'execute_console_command', { command: 'TRANSACTION UNDO' });
		check(undo.handled === true, `undo answered ${JSON.stringify(undo)}`);
		check(undo.output.some(line => line.includes('Undid "Tesku: set_transform".')), `undo said ${JSON.stringify(undo.output)}`);
		check(JSON.stringify(await location(client, 'Table')) === JSON.stringify(before), 'the undo left the table moved');
		const redo = await runOk(client, 'execute_console_command', { command: 'TRANSACTION REDO' });
		check(redo.handled === true, `redo answered ${JSON.stringify(redo)}`);
		check(JSON.stringify(await location(client, 'Table')) === JSON.stringify(moved), 'the redo did not move it again');
	});

	let window = null;
	await step('open_tesku_tab docks the tab and ui_list lists the Create tab\'s controls with their rectangles', async () => {
		const opened = await runOk(client, 'open_tesku_tab', { tab: 'Create' });
		check(opened.opened === true && opened.tab === 'Create', `open_tesku_tab answered ${JSON.stringify(opened)}`);
		check(opened.floating === false && Array.isArray(opened.window), `the tab is not docked: ${JSON.stringify(opened)}`);
		window = opened.window;
		check(window[2] === 1920 && window[3] === 1080, `the main window is ${JSON.stringify(window)}, not the 1920 x 1080 desktop`);
		const { widgets } = await runOk(client, 'ui_list', { prefix: 'Create.' });
		check(Array.isArray(widgets) && widgets.length > 0, 'no Create controls');
		for (const widget of widgets) {
			check(widget.id.startsWith('Create.'), `${widget.id} is not the Create tab's`);
			for (const key of ['x', 'y', 'width', 'height']) check(typeof widget[key] === 'number', `${widget.id} has no ${key}`);
			check(widget.window === 'Unreal Editor', `${widget.id} is in ${widget.window}`);
		}
		const shown = widgets.filter(widget => widget.visible);
		check(shown.length > 0, `no Create control is on screen: ${JSON.stringify(widgets.slice(0, 3))}`);
		for (const widget of shown) {
			check(widget.width > 0 && widget.height > 0, `${widget.id} is on screen without a size`);
			check(widget.x >= window[0] && widget.y >= window[1] && widget.x + widget.width <= window[0] + window[2] + 0.5
				&& widget.y + widget.height <= window[1] + window[3] + 0.5, `${widget.id} is on screen outside its window`);
		}
	});

	await step('ui_locate of a control on a tab that is not shown answers not on screen', async () => {
		const sync = await runOk(client, 'ui_locate', { id: 'Library.Sync' });
		check(sync.found === true, `Library.Sync was not found: ${JSON.stringify(sync)}`);
		check(sync.visible === false, `Library.Sync reads on screen while Create is shown: ${JSON.stringify(sync)}`);
		const tab = await runOk(client, 'ui_locate', { id: 'Tab.Library' });
		check(tab.found === true && tab.visible === true, `the Library tab button is not on screen: ${JSON.stringify(tab)}`);
	});

	await step('viewport_screenshot shows the main window\'s viewport beside the docked tab', async () => {
		const shot = await runOk(client, 'viewport_screenshot', { max_px: 4096 });
		check(shot.height === window[3], `the viewport is ${shot.width} x ${shot.height} in a window ${window[3]} high`);
		check(shot.width > window[2] / 2 && shot.width < window[2], `the viewport is ${shot.width} wide beside the docked tab in ${window[2]}`);
		check(shot.data_url.startsWith('data:image/png;base64,'), 'no PNG');
	});

	await step('a basic level has a floor to stand things on, its lights and a player start', async () => {
		const made = await runOk(client, 'new_level', { template: 'basic', discard_unsaved: true });
		check(made.template === 'basic' && made.level.startsWith('/Temp/'), `new_level answered ${JSON.stringify(made)}`);
		const labels = (await runOk(client, 'list_actors')).actors.map(actor => actor.name);
		for (const label of ['Floor', 'DirectionalLight', 'SkyLight', 'SkyAtmosphere', 'ExponentialHeightFog', 'PlayerStart']) {
			check(labels.includes(label), `no ${label} among ${JSON.stringify(labels)}`);
		}
		const floor = await runOk(client, 'get_actor', { actor: 'Floor', bbox: true });
		check(typeof floor.asset_path === 'string' && floor.asset_path.length > 0, 'the floor shows no mesh');
		check(floor.bbox?.max?.[2] === 0, `the floor's top is at ${JSON.stringify(floor.bbox)}`);
	});

	await step('prepare_assembly on two grouped cubes finishes', async () => {
		await runOk(client, 'spawn_static_mesh', { asset_path: '/Engine/BasicShapes/Cube', name: 'Left', location: [0, 0, 0.5] });
		await runOk(client, 'spawn_static_mesh', { asset_path: '/Engine/BasicShapes/Cube', name: 'Right', location: [1.5, 0, 0.5] });
		await runOk(client, 'group_as_asset', { object_names: ['Left', 'Right'], name: 'Pair' });
		const started = await runOk(client, 'prepare_assembly', { object_name: 'Pair', size: 2048 });
		check(typeof started.job_id === 'string', `prepare_assembly answered ${JSON.stringify(started)}`);
		let job = null;
		for (let round = 0; round < 3 && !job?.finished; round += 1) {
			job = structured(await withTimeout(client.callTool({ name: 'tesku_wait', arguments: { job_id: started.job_id, timeout: 30 } }), 40, 'tesku_wait')).result;
		}
		check(job?.finished === true && job.status === 'succeeded', `the job ended ${JSON.stringify(job).slice(0, 400)}`);
	});
}

/** One run of the program, every step named after it. */
async function suite(name) {
	const run = Runs[name];
	const step = (what, body) => stepOf(`${name}: ${what}`, body);
	const { scratch, project } = makeScratch();
	const port = await freePort();
	const token = randomBytes(16).toString('hex');
	const url = new URL(`http://127.0.0.1:${port}/mcp`);
	const failedBefore = Failed;
	const serve = startServe(run, project, scratch, port, token);
	const guard = setTimeout(() => {
		console.log(`not ok - the whole run took over ${WholeRunSeconds} s`);
		serve.child.kill('SIGKILL');
		process.exit(1);
	}, WholeRunSeconds * 1000);

	try {
		if (!(await step('it listens', () => waitForListening(run, serve, 30)))) return;

		await step('a wrong token is refused before any session', async () => {
			const { client: stranger, transport: strangerTransport } = newClient(url, 'not-the-token');
			let error = null;
			try {
				await withTimeout(stranger.connect(strangerTransport), 10, 'connect');
			} catch (caught) {
				error = caught;
			}
			check(error !== null, 'a client with a wrong token connected');
			check(error.code === 401 || /\b401\b/.test(String(error.message)), `refused, but not with 401: ${error.message}`);
			await stranger.close().catch(() => {});
		});

		const { client, transport } = newClient(url, token);
		if (!(await step('connect and negotiate', async () => {
			await withTimeout(client.connect(transport), 10, 'connect');
			const info = client.getServerVersion();
			check(info?.name === 'tesku-unreal', `server name ${info?.name}`);
			check(/^[0-9a-f]{32}$/.test(transport.sessionId ?? ''), `session id ${transport.sessionId}`);
			check(transport.protocolVersion === '2025-06-18', `negotiated ${transport.protocolVersion}`);
			check(client.getServerCapabilities()?.tools !== undefined, 'no tools capability');
			check((client.getInstructions() ?? '').startsWith('Tesku for Unreal Engine.'), 'no instructions');
		}))) return;

		await step('list tools: the six of the registry and the editor\'s two', async () => {
			const { tools } = await withTimeout(client.listTools(), 10, 'tools/list');
			const names = tools.map(tool => tool.name);
			check(JSON.stringify(names) === JSON.stringify(ExpectedTools), `tools ${JSON.stringify(names)}`);
			for (const tool of tools) {
				check(tool.inputSchema?.type === 'object', `${tool.name} has no object schema`);
				check(typeof tool.description === 'string' && tool.description.length > 0, `${tool.name} has no description`);
			}
			const run = tools.find(tool => tool.name === 'tesku_run');
			check(JSON.stringify(run.inputSchema.required) === '["command"]', 'tesku_run does not require command');
		});

		await step('call tesku_state', async () => {
			const result = await withTimeout(client.callTool({ name: 'tesku_state', arguments: {} }), 10, 'tesku_state');
			check(result.isError === false, `isError ${result.isError}`);
			const content = structured(result);
			check(content.ok === true && typeof content.result === 'object', `state ${JSON.stringify(content).slice(0, 200)}`);
		});

		await step('tesku_run of an unknown command is an error result, not a transport failure', async () => {
			const result = await withTimeout(client.callTool({ name: 'tesku_run', arguments: { command: 'no_such_command', params: {} } }), 10, 'tesku_run');
			check(result.isError === true, `isError ${result.isError}`);
			const content = structured(result);
			check(content.ok === false && content.error?.code === 'unknown_command', `error ${JSON.stringify(content.error)}`);
		});

		await step('an unknown tool is a JSON-RPC error', async () => {
			let error = null;
			try {
				const result = await withTimeout(client.callTool({ name: 'no_such_tool', arguments: {} }), 10, 'tools/call');
				throw new Error(`answered as a result: ${JSON.stringify(result).slice(0, 200)}`);
			} catch (caught) {
				error = caught;
			}
			check(error?.code === -32602, `error code ${error?.code}: ${error?.message}`);
			check(String(error.message).includes('Unknown tool: no_such_tool'), `message ${error.message}`);
		});

		await step('ping', async () => {
			const answer = await withTimeout(client.ping(), 10, 'ping');
			check(answer && typeof answer === 'object' && Object.keys(answer).length === 0, `ping answered ${JSON.stringify(answer)}`);
		});

		await step('read the capabilities resource', async () => {
			const { resources } = await withTimeout(client.listResources(), 10, 'resources/list');
			check(resources.some(resource => resource.uri === 'tesku://capabilities'), 'the resource is not listed');
			const { contents } = await withTimeout(client.readResource({ uri: 'tesku://capabilities' }), 10, 'resources/read');
			const document = JSON.parse(contents[0].text);
			const wanted = name === 'commandlet' ? 'shutdown' : 'list_actors';
			check(Array.isArray(document.commands) && document.commands.some(command => command.name === wanted), `no ${wanted} in the document`);
		});

		if (name === 'editor') {
			await step('list_actors lists the sample level\'s actors', async () => {
				const result = await withTimeout(client.callTool({ name: 'tesku_run', arguments: { command: 'list_actors', params: {} } }), 10, 'list_actors');
				check(result.isError === false, `list_actors answered ${JSON.stringify(result).slice(0, 300)}`);
				const labels = (structured(result).result?.actors ?? []).map(actor => actor.name);
				for (const label of SampleLevelActors) check(labels.includes(label), `no ${label} among ${JSON.stringify(labels)}`);
			});

			await step('import_file brings in the meshes real USD packages hold: triangles, slots, size in metres, textures', async () => {
				check(TestData, 'the shared test data are missing (set TESKU_TESTDATA_DIR)');
				for (const truth of RealPackages) {
					const file = path.join(TestData, 'usd', `${truth.name}.usdz`);
					const result = await withTimeout(client.callTool({ name: 'tesku_run', arguments: { command: 'import_file', params: { path: file } } }), 20, 'import_file');
					check(result.isError === false, `import_file of ${truth.name} answered ${JSON.stringify(result).slice(0, 300)}`);
					const paths = structured(result).result?.asset_paths ?? [];
					const mesh = `/Game/Imported/${truth.name}.${truth.name}`;
					check(paths[0] === mesh, `${truth.name}: asset_paths ${JSON.stringify(paths)}`);
					check(paths.filter(item => /\/MI_/.test(item)).length === truth.slots.length, `${truth.name}: one material instance per material: ${JSON.stringify(paths)}`);
					check(paths.filter(item => /\/T_/.test(item)).length === truth.textures, `${truth.name}: its textures: ${JSON.stringify(paths)}`);
					const info = await runOk(client, 'model_info', { asset_path: mesh });
					check(info.triangles === truth.triangles, `${truth.name}: ${info.triangles} triangles`);
					const size = info.bounds?.size ?? [];
					check(size.length === 3 && size.every((value, axis) => Math.abs(value - truth.size[axis]) < 0.01), `${truth.name}: size ${JSON.stringify(size)} m`);
					check(info.material_slots === truth.slots.length && info.collision !== undefined, `${truth.name}: ${JSON.stringify(info).slice(0, 300)}`);
					const slots = (await runOk(client, 'list_material_slots', { asset_path: mesh })).slots ?? [];
					check(JSON.stringify(slots.map(slot => slot.slot).sort()) === JSON.stringify([...truth.slots].sort()), `${truth.name}: slots ${JSON.stringify(slots)}`);
					for (const slot of slots) check(paths.includes(slot.material_path), `${truth.name}: ${slot.slot} shows ${slot.material_path}, not its own instance`);
				}
				const listed = await withTimeout(client.callTool({ name: 'tesku_run', arguments: { command: 'list_assets', params: { path: '/Game/Imported', classes: ['StaticMesh'] } } }), 10, 'list_assets');
				const names = (structured(listed).result?.assets ?? []).map(asset => asset.name).sort();
				check(JSON.stringify(names) === JSON.stringify(RealPackages.map(truth => truth.name).sort()), `list_assets ${JSON.stringify(names)}`);
			});

			await answersAnAgentCanTrust(step, client, project);
			await editorSteps(client, step);
		}

		await step('end the session', async () => {
			const ended = transport.sessionId;
			await withTimeout(transport.terminateSession(), 10, 'DELETE');
			check(transport.sessionId === undefined, 'the transport still holds a session');
			// The server forgot it: the old id is refused as the protocol says.
			const answer = await fetch(url, {
				method: 'POST',
				headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json', Accept: 'application/json, text/event-stream', 'Mcp-Session-Id': ended },
				body: JSON.stringify({ jsonrpc: '2.0', id: 'after', method: 'ping' }),
			});
			const body = await answer.json();
			check(answer.status === 404 && body.error?.code === -32001 && body.id === 'after', `after the end: ${answer.status} ${JSON.stringify(body)}`);
			await client.close();
		});

		if (name === 'commandlet') {
			await step('shutdown through tesku_run stops it in order', async () => {
				const { client: closer, transport: closing } = newClient(url, token);
				await withTimeout(closer.connect(closing), 10, 'connect');
				const result = await withTimeout(closer.callTool({ name: 'tesku_run', arguments: { command: 'shutdown' } }), 10, 'shutdown');
				check(result.isError === false && structured(result).result?.shutting_down === true, `shutdown answered ${JSON.stringify(result).slice(0, 200)}`);
				await closer.close().catch(() => {});
				const exit = await withTimeout(serve.exited, 10, 'the exit');
				check(exit.code === 0, `it ended with ${JSON.stringify(exit)}`);
				check(serve.output.includes(run.stopped), 'no stop line in the output');
			});
		} else {
			await step('SIGTERM stops it in order, naming the unsaved import it drops', async () => {
				serve.child.kill('SIGTERM');
				const exit = await withTimeout(serve.exited, 20, 'the exit');
				check(exit.code === 0, `it ended with ${JSON.stringify(exit)}`);
				check(serve.output.includes(run.stopped), 'no stop line in the output');
				const warning = serve.output.split('\n').filter(line => line.includes('unsaved package(s)'));
				check(warning.length === 1 && warning[0].includes('/Game/Imported/BoxAnimated'), `unsaved warning ${JSON.stringify(warning)}`);
			});
		}
	} finally {
		clearTimeout(guard);
		if (!serve.exit) {
			serve.child.kill('SIGTERM');
			await withTimeout(serve.exited, 5, 'SIGTERM').catch(() => serve.child.kill('SIGKILL'));
		}
		if (Failed > failedBefore) console.log(`--- output of ${run.what} ---\n${serve.output}`);
		fs.rmSync(scratch, { recursive: true, force: true });
	}
}

async function main() {
	check(fs.existsSync(Program), `no program at ${Program}; build first`);
	await suite('editor');
	await suite('commandlet');
}

main()
	.catch(error => report('the run', error))
	.finally(() => {
		console.log(`${Passed} passed, ${Failed} failed`);
		process.exit(Failed > 0 || Passed === 0 ? 1 : 0);
	});
