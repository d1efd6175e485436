// A scripted model server on loopback for the brainstorm and the AI summaries: it speaks the local model
// server's chat protocol, answers every chat request from the test's `respond(body)` (text, tool calls, a
// failure status, or a reply held until the test releases it) and records the requests.
import { createServer } from 'node:http';

export async function startScriptedModel() {
  const state = { respond: () => ({ content: 'Hello?' }) };
  const requests = [];
  const held = [];

  const server = createServer(async (request, response) => {
    let body = '';
    for await (const chunk of request) body += chunk;
    const json = body ? JSON.parse(body) : {};
    if (request.url === '/api/tags') {
      response.end(JSON.stringify({ models: [{ name: 'scripted:latest', size: 1, details: { parameter_size: '1B', quantization_level: 'Q4' } }] }));
      return;
    }
    if (request.url === '/api/show') {
      response.end(JSON.stringify({ capabilities: ['completion', 'tools'], model_info: {} }));
      return;
    }
    if (request.url !== '/api/chat') {
      response.statusCode = 404;
      response.end('{}');
      return;
    }
    requests.push(json);
    const reply = state.respond(json) ?? { content: '' };
    if (reply.hold) await new Promise((resolve) => held.push(resolve));
    if (reply.status) {
      response.statusCode = reply.status;
      response.end(JSON.stringify({ error: reply.error ?? 'scripted failure' }));
      return;
    }
    const message = { role: 'assistant', content: reply.content ?? '' };
    if (reply.tool_calls) message.tool_calls = reply.tool_calls.map(([name, args]) => ({ function: { name, arguments: args } }));
    response.setHeader('Content-Type', 'application/x-ndjson');
    if (json.stream === false) {
      response.end(JSON.stringify({ model: json.model, message, done: true, done_reason: 'stop' }));
      return;
    }
    response.write(`${JSON.stringify({ model: json.model, message, done: false })}\n`);
    response.end(`${JSON.stringify({ model: json.model, message: { role: 'assistant', content: '' }, done: true, done_reason: 'stop', prompt_eval_count: 10, eval_count: 5 })}\n`);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    state,
    requests,
    /** Lets every held reply go. */
    release: () => held.splice(0).forEach((resolve) => resolve()),
    stop: () => {
      held.splice(0).forEach((resolve) => resolve());
      return new Promise((resolve) => server.close(resolve));
    },
  };
}
