// A scripted model server on loopback that speaks the local model server's chat protocol: the router's
// classification answers with a tool call, and the answer streams the scripted reply in pieces. A reply can
// be held after its first piece until the test releases it, so that a test can stop a turn mid-stream.
// It also stands in for the maker's feedback service (ratings and debug reports), and answers the three
// passes of the import's entity extraction from `script.extraction`: each pass's reply as a JSON value, a
// number of first requests answered as rate-limited (429), or a status that every pass request gets; the
// passes of a chunk whose text holds `holdText` wait until the test calls `releaseExtraction`. With
// `script.garbage` set, the answer is lines no reader can read, then the end line. A model pull streams the
// progress lines of `script.pull` and then its success line, all at once, as a pull of a cached model does.
import { createServer } from 'node:http';

const EXTRACTION_PASSES = [
  ['characters', 'Extract ALL named characters'],
  ['world', 'Extract locations, plot-critical items, and key events'],
  ['relationships', 'Extract the key character relationships'],
];

function extractionPass(json) {
  const system = json.messages?.find((message) => message.role === 'system')?.content ?? '';
  return EXTRACTION_PASSES.find(([, marker]) => system.includes(marker))?.[0] ?? null;
}

export async function startModelServer() {
  const script = {
    reply: 'Hello.',
    garbage: false,
    pull: [{ status: 'pulling manifest' }, { status: 'downloading', total: 100, completed: 40 }, { status: 'downloading', total: 100, completed: 75 }],
    title: '',
    hold: false,
    report: { status: 204, body: '' },
    extraction: {
      replies: { characters: [], world: { locations: [], items: [], events: [] }, relationships: [] },
      rateLimited: 0,
      status: 200,
      holdText: null,
    },
  };
  let releaseExtraction = () => {};
  const extractionReleased = () => new Promise((resolve) => (releaseExtraction = resolve));
  let extractionHold = extractionReleased();
  let release = () => {};
  const requests = [];

  const line = (response, value) => response.write(`${JSON.stringify(value)}\n`);
  const server = createServer(async (request, response) => {
    let body = '';
    for await (const chunk of request) body += chunk;
    const json = body ? JSON.parse(body) : {};
    requests.push({ path: request.url, body: json });
    if (request.url === '/api/ai-feedback') {
      response.statusCode = 204;
      response.end();
      return;
    }
    if (request.url === '/api/ai-debug-report') {
      response.statusCode = script.report.status;
      response.end(script.report.body);
      return;
    }
    if (request.url === '/api/tags') {
      response.end(JSON.stringify({ models: [{ name: 'scripted:latest', size: 1, details: { parameter_size: '1B', quantization_level: 'Q4' } }] }));
      return;
    }
    if (request.url === '/api/pull') {
      response.setHeader('Content-Type', 'application/x-ndjson');
      for (const progress of script.pull) line(response, progress);
      line(response, { status: 'success' });
      response.end();
      return;
    }
    if (request.url === '/api/show') {
      response.end(JSON.stringify({ capabilities: ['completion', 'tools'], model_info: {} }));
      return;
    }
    if (request.url === '/api/embed') {
      const inputs = Array.isArray(json.input) ? json.input : [json.input];
      response.end(JSON.stringify({ embeddings: inputs.map(() => Array(8).fill(0.1)) }));
      return;
    }
    if (request.url !== '/api/chat') {
      response.statusCode = 404;
      response.end('{}');
      return;
    }
    const pass = extractionPass(json);
    if (pass) {
      const extraction = script.extraction;
      const chunk = json.messages?.find((message) => message.role === 'user')?.content ?? '';
      if (extraction.holdText && chunk.includes(extraction.holdText)) await extractionHold;
      if (extraction.rateLimited > 0) {
        extraction.rateLimited -= 1;
        response.statusCode = 429;
        response.end(JSON.stringify({ error: 'rate limit exceeded' }));
        return;
      }
      if (extraction.status !== 200) {
        response.statusCode = extraction.status;
        response.end(JSON.stringify({ error: 'the scripted server failed' }));
        return;
      }
      const content = JSON.stringify(extraction.replies[pass]);
      response.end(JSON.stringify({ model: json.model, message: { role: 'assistant', content }, done: true, done_reason: 'stop' }));
      return;
    }
    const routing = (json.tools ?? []).some((tool) => tool.function?.name === 'classify_intent');
    response.setHeader('Content-Type', 'application/x-ndjson');
    if (routing) {
      const call = { function: { name: 'classify_intent', arguments: { task_type: 'question', tone: 'conversational', title: script.title } } };
      const message = { role: 'assistant', content: '', tool_calls: [call] };
      if (json.stream === false) response.end(JSON.stringify({ model: json.model, message, done: true }));
      else {
        line(response, { model: json.model, message, done: false });
        line(response, { model: json.model, message: { role: 'assistant', content: '' }, done: true, done_reason: 'stop' });
        response.end();
      }
      return;
    }
    if (script.garbage) {
      for (let index = 0; index < 20; index += 1) response.write(`<html>not a model ${index}</html>\n`);
      line(response, { model: json.model, message: { role: 'assistant', content: '' }, done: true, done_reason: 'stop' });
      response.end();
      return;
    }
    const pieces = script.reply.match(/\S+\s*/g) ?? [''];
    line(response, { model: json.model, message: { role: 'assistant', content: pieces[0] }, done: false });
    if (script.hold) await new Promise((resolve) => (release = resolve));
    for (const piece of pieces.slice(1)) line(response, { model: json.model, message: { role: 'assistant', content: piece }, done: false });
    line(response, { model: json.model, message: { role: 'assistant', content: '' }, done: true, done_reason: 'stop', prompt_eval_count: 10, eval_count: 5 });
    response.end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    script,
    requests,
    release: () => release(),
    releaseExtraction: () => {
      releaseExtraction();
      extractionHold = extractionReleased();
    },
    stop: () => new Promise((resolve) => server.close(resolve)),
  };
}
