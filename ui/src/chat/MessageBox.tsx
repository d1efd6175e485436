// The message box: the author's text with @mentions of story-bible entries, Send and Stop.
import { Send, Square } from 'lucide-react';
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

export function MessageBox({ projectId }: { projectId: string }) {
  const draft = useChatStore((s) => s.draft);
  const generating = useChatStore((s) => s.generating);
  const box = useRef<HTMLTextAreaElement>(null);
  const [query, setQuery] = useState<string | null>(null);
  const [suggestions, setSuggestions] = useState<CanonSuggestion[]>([]);
  const [highlight, setHighlight] = useState(0);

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

  const change = (text: string, caret: number) => {
    useChatStore.getState().setDraft(text);
    const match = MENTION_QUERY.exec(text.slice(0, caret));
    setQuery(match ? match[2] : null);
  };

  const choose = (suggestion: CanonSuggestion) => {
    const element = box.current;
    const caret = element?.selectionStart ?? draft.length;
    const before = draft.slice(0, caret).replace(/@([^\s@[\]]*)$/, `${mentionToken(suggestion)} `);
    const text = before + draft.slice(caret);
    useChatStore.getState().setDraft(text);
    setQuery(null);
    requestAnimationFrame(() => {
      element?.focus();
      element?.setSelectionRange(before.length, before.length);
    });
  };

  const send = () => {
    const text = draft;
    if (generating || text.trim() === '') return;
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
