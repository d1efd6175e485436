// The message box: the author's text with @mentions of story-bible entries, Send and Stop.
import { Send, Square, X } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useChatStore } from './chatStore';
import type { CanonSuggestion } from '../model/chatTypes';
import { suggestCanonEntities } from '../ipc/calls';

const MENTION_TOKEN = /@\[([A-Za-z]+):([^\]]+)\]/g;
const MENTION_QUERY = /(^|\s)@([^\s@[\]]*)$/;

/** The distinct names of the message's mention tokens. */
function mentionNames(text: string): string[] {
  const names: string[] = [];
  for (const match of text.matchAll(MENTION_TOKEN)) if (!names.includes(match[2])) names.push(match[2]);
  return names;
}

/** The token for one entity: its type with a capital initial and its name. */
function mentionToken(suggestion: CanonSuggestion): string {
  const type = suggestion.entity_type.charAt(0).toUpperCase() + suggestion.entity_type.slice(1);
  return `@[${type}:${suggestion.name}]`;
}

/** The box's text with each chosen "@Name" turned back into its token. */
function withMentionTokens(text: string, chosen: ReadonlyMap<string, string>): string {
  const names = [...chosen.keys()].sort((a, b) => b.length - a.length);
  if (names.length === 0) return text;
  const escaped = names.map((name) => name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'));
  const pattern = new RegExp(`@(${escaped.join('|')})(?![\\p{L}\\p{N}])`, 'gu');
  return text.replace(pattern, (_all, name: string) => chosen.get(name) ?? `@${name}`);
}

export function MessageBox({ projectId }: { projectId: string }) {
  const draft = useChatStore((s) => s.draft);
  const selection = useChatStore((s) => s.selection);
  const generating = useChatStore((s) => s.generating);
  const box = useRef<HTMLTextAreaElement>(null);
  const [query, setQuery] = useState<string | null>(null);
  const [suggestions, setSuggestions] = useState<CanonSuggestion[]>([]);
  const [highlight, setHighlight] = useState(0);
  // The entries chosen from the suggestions: the box shows "@Name", the message carries the token.
  const chosen = useRef(new Map<string, string>());

  useEffect(() => {
    if (query === null) {
      setSuggestions([]);
      return;
    }
    let current = true;
    const timer = setTimeout(() => {
      suggestCanonEntities({ projectId, query })
        .then((found) => {
          if (current) {
            setSuggestions(Array.isArray(found) ? found.slice(0, 8) : []);
            setHighlight(0);
          }
        })
        .catch(() => current && setSuggestions([]));
    }, 120);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [projectId, query]);

  // A passage handed over by the Editor brings the focus here, with the caret after the prompt.
  useEffect(() => {
    const element = box.current;
    if (!selection || !element) return;
    element.focus();
    element.setSelectionRange(element.value.length, element.value.length);
  }, [selection]);

  const change = (text: string, caret: number) => {
    useChatStore.getState().setDraft(text);
    const match = MENTION_QUERY.exec(text.slice(0, caret));
    setQuery(match ? match[2] : null);
  };

  const choose = (suggestion: CanonSuggestion) => {
    const element = box.current;
    const caret = element?.selectionStart ?? draft.length;
    chosen.current.set(suggestion.name, mentionToken(suggestion));
    const after = draft.slice(caret);
    const before = draft.slice(0, caret).replace(/@([^\s@[\]]*)$/, `@${suggestion.name}${/^\s/.test(after) ? '' : ' '}`);
    const text = before + after;
    useChatStore.getState().setDraft(text);
    setQuery(null);
    requestAnimationFrame(() => {
      element?.focus();
      element?.setSelectionRange(before.length, before.length);
    });
  };

  const send = () => {
    const text = withMentionTokens(draft, chosen.current);
    if (generating || text.trim() === '') return;
    chosen.current = new Map();
    useChatStore.getState().setDraft('');
    setQuery(null);
    void useChatStore.getState().sendMessage(projectId, text, mentionNames(text));
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (suggestions.length > 0 && query !== null) {
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        const step = event.key === 'ArrowDown' ? 1 : -1;
        setHighlight((index) => (index + step + suggestions.length) % suggestions.length);
        return;
      }
      if (event.key === 'Enter' || event.key === 'Tab') {
        event.preventDefault();
        choose(suggestions[highlight]);
        return;
      }
      if (event.key === 'Escape') {
        setQuery(null);
        return;
      }
    }
    if (event.key === 'Enter' && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      send();
    }
  };

  return (
    <div className="chat-input">
      {query !== null && suggestions.length > 0 && (
        <ul className="chat-mentions" role="listbox" aria-label="Mention">
          {suggestions.map((suggestion, index) => (
            <li
              key={`${suggestion.entity_type}:${suggestion.id}`}
              role="option"
              aria-selected={index === highlight}
              className={`chat-mentions__item${index === highlight ? ' chat-mentions__item--active' : ''}`}
              onMouseDown={(event) => {
                event.preventDefault();
                choose(suggestion);
              }}
            >
              <span className="chat-mentions__name">{suggestion.name}</span>
              <span className="chat-mentions__type">{suggestion.subtitle || suggestion.entity_type}</span>
            </li>
          ))}
        </ul>
      )}
      {selection && (
        <div className="chat-input__selection" role="group" aria-label="Selected text">
          <span className="chat-input__selection-place">{[selection.chapterName, selection.sceneName].filter(Boolean).join(' · ') || 'Selection'}</span>
          <q className="chat-input__selection-text">{selection.text}</q>
          <button
            type="button"
            className="chat-panel__icon-btn chat-input__selection-remove"
            aria-label="Remove selected text"
            title="Remove selected text"
            onClick={() => useChatStore.getState().setSelection(null)}
          >
            <X size={12} />
          </button>
        </div>
      )}
      <textarea
        ref={box}
        className="chat-input__box"
        aria-label="Message"
        placeholder="Ask about your story… (@ to mention)"
        rows={3}
        value={draft}
        onChange={(event) => change(event.target.value, event.target.selectionStart)}
        onKeyDown={onKeyDown}
        onBlur={() => setQuery(null)}
      />
      <div className="chat-input__row">
        <span className="chat-input__hint">Enter to send, Shift+Enter for a new line</span>
        {generating ? (
          <button className="btn btn--small chat-input__stop" aria-label="Stop" onClick={() => useChatStore.getState().stop()}>
            <Square size={12} />
            Stop
          </button>
        ) : (
          <button className="btn btn--small btn--primary" aria-label="Send" disabled={draft.trim() === ''} onClick={send}>
            <Send size={12} />
            Send
          </button>
        )}
      </div>
    </div>
  );
}
