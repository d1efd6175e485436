// The hidden markers ahead of a stored assistant message's visible text: reading them and writing them back.
import type { ToolProposal, ToolResult } from '../model/chatTypes';

export interface MessageParts {
  results: ToolResult[];
  proposals: ToolProposal[];
  entities: string[];
  thinking: string;
  thinkingDuration: number;
  /** The visible text, without its leading line breaks. */
  text: string;
}

// Lazy and limited to one line: "." stops at a line break and the capture ends at the first "-->".
const RESULTS = /<!--tool_results:(.+?)-->/;
const PROPOSALS = /<!--tool_proposals:(.+?)-->/;
const ENTITIES = /<!--tool_entities:(.+?)-->/;
const CALLS = /<!--tool_calls:(.+?)-->/;
const THINKING = /<!--thinking:(.+?)-->/;
const DURATION = /<!--thinking_duration:(\d+)-->/;

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

function objectList<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value.filter((item) => item && typeof item === 'object' && !Array.isArray(item)) as T[]) : [];
}

export function readMarkers(content: string): MessageParts {
  let rest = content;
  const take = (pattern: RegExp): string | null => {
    const match = pattern.exec(rest);
    if (!match) return null;
    rest = rest.slice(0, match.index) + rest.slice(match.index + match[0].length);
    return match[1];
  };
  const results = take(RESULTS);
  const proposals = take(PROPOSALS);
  const entities = take(ENTITIES);
  take(CALLS);
  const thinking = take(THINKING);
  const duration = take(DURATION);
  const thinkingValue = thinking === null ? '' : parseJson(thinking);
  const entityList = entities === null ? [] : parseJson(entities);
  return {
    results: results === null ? [] : objectList<ToolResult>(parseJson(results)),
    proposals: proposals === null ? [] : objectList<ToolProposal>(parseJson(proposals)),
    entities: Array.isArray(entityList) ? entityList.filter((name): name is string => typeof name === 'string') : [],
    thinking: typeof thinkingValue === 'string' ? thinkingValue : '',
    thinkingDuration: duration === null ? 0 : Number.parseInt(duration, 10) || 0,
    text: rest.replace(/^[\r\n]+/, ''),
  };
}

/** Compact JSON that can never close a marker early. */
function markerJson(value: unknown): string {
  return JSON.stringify(value).replace(/>/g, '\\u003e');
}

/** The stored content made anew from its parts; the calls marker is not written back. */
export function writeMarkers(parts: MessageParts): string {
  let head = '';
  if (parts.results.length > 0) head += `<!--tool_results:${markerJson(parts.results)}-->`;
  if (parts.proposals.length > 0) head += `<!--tool_proposals:${markerJson(parts.proposals)}-->`;
  if (parts.entities.length > 0) head += `<!--tool_entities:${markerJson(parts.entities)}-->`;
  if (parts.thinking !== '') {
    head += `<!--thinking:${markerJson(parts.thinking)}-->`;
    head += `<!--thinking_duration:${Math.max(0, Math.floor(parts.thinkingDuration))}-->`;
  }
  const text = parts.text.replace(/^[\r\n]+/, '');
  return head === '' ? text : `${head}\n${text}`;
}

/** The tools of a message's results and proposals, each once at its first place. */
export function toolsUsed(content: string): string[] {
  const { results, proposals } = readMarkers(content);
  const names: string[] = [];
  for (const item of [...results, ...proposals]) {
    if (typeof item.tool_name === 'string' && !names.includes(item.tool_name)) names.push(item.tool_name);
  }
  return names;
}
