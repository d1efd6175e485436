// The open conversation's messages and the reply being generated.
import { Bot, ChevronRight, Loader2 } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useChatStore } from './chatStore';
import type { StreamingMessage } from './turnReducer';
import { MessageCards } from './MessageCards';
import { readMarkers } from './markers';
import { renderMarkdown } from './markdown';
import { isLocalId } from './proposals';
import { withoutSelection } from './selection';
import { RatingButtons } from './RatingButtons';
import type { ChatMessage } from '../model/chatTypes';

export function MessageList({ projectId }: { projectId: string }) {
  const messages = useChatStore((s) => s.messages);
  const streaming = useChatStore((s) => (s.streaming && s.streaming.groupId === s.activeGroupId ? s.streaming : null));
  const list = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const element = list.current;
    if (element) element.scrollTop = element.scrollHeight;
  }, [messages, streaming]);

  return (
    <div className="chat-messages" ref={list}>
      {messages.length === 0 && !streaming && (
        <div className="chat-messages__empty">
          <Bot size={26} />
          <p>Ask about your story, your characters or the scene you are writing.</p>
        </div>
      )}
      {messages.map((message) =>
        message.role === 'user' ? (
          <UserMessage key={message.id} content={message.content} />
        ) : message.role === 'assistant' ? (
          <AssistantMessage key={message.id} projectId={projectId} message={message} />
        ) : null,
      )}
      {streaming && <StreamingReply projectId={projectId} streaming={streaming} />}
    </div>
  );
}

/** The author's message as written: mentions by name, the passage it carried as a quotation. */
function UserMessage({ content }: { content: string }) {
  const { prompt, passage } = withoutSelection(content);
  return (
    <div className="chat-message chat-message--user">
      <div className="chat-message__bubble">
        {shownMentions(prompt)}
        {passage !== null && <blockquote className="chat-message__passage">{passage}</blockquote>}
      </div>
    </div>
  );
}

/** A message's mention tokens as "@Name", with the space a chosen mention brings not doubled. */
function shownMentions(text: string): string {
  return text.replace(/@\[[A-Za-z]+:([^\]]+)\]( ?)(\s?)/g, (_all, name: string, space: string, next: string) => `@${name}${space || next}`);
}

function AssistantMessage({ projectId, message }: { projectId: string; message: ChatMessage }) {
  const parts = readMarkers(message.content);
  return (
    <div className="chat-message chat-message--ai">
      {parts.thinking !== '' && <ThinkingBlock text={parts.thinking} label={`Thought for ${parts.thinkingDuration}s`} />}
      {parts.text !== '' && <div className="chat-message__text" dangerouslySetInnerHTML={{ __html: renderMarkdown(parts.text) }} />}
      <MessageCards
        projectId={projectId}
        messageId={message.id}
        results={parts.results}
        proposals={parts.proposals}
        live={isLocalId(message.id)}
      />
      {message.content !== '' && !isLocalId(message.id) && (
        <div className="chat-message__actions">
          <RatingButtons projectId={projectId} messageId={message.id} />
        </div>
      )}
    </div>
  );
}

function StreamingReply({ projectId, streaming }: { projectId: string; streaming: StreamingMessage }) {
  const thinkingSeconds = useElapsedSeconds(streaming.thinkingStartedAt, streaming.thinkingSeconds);
  const label = streaming.text === '' ? `Thinking… ${thinkingSeconds}s` : `Thought for ${thinkingSeconds}s`;
  return (
    <div className="chat-message chat-message--ai chat-message--streaming" aria-busy="true">
      {streaming.thinking !== '' && <ThinkingBlock text={streaming.thinking} label={label} />}
      {streaming.text === '' && streaming.status !== '' && (
        <div className="chat-message__status" role="status">
          <Loader2 size={13} className="chat-spin" />
          {streaming.status}
        </div>
      )}
      {streaming.text !== '' && <div className="chat-message__text" dangerouslySetInnerHTML={{ __html: renderMarkdown(streaming.text) }} />}
      <MessageCards
        projectId={projectId}
        messageId=""
        results={[]}
        proposals={streaming.proposals}
        activities={streaming.activities}
        live
      />
    </div>
  );
}

/** Whole seconds since `start`, counted every second until `fixed` is set. */
function useElapsedSeconds(start: number | null, fixed: number | null): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (start === null || fixed !== null) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [start, fixed]);
  if (fixed !== null) return fixed;
  return start === null ? 0 : Math.max(0, Math.round((now - start) / 1000));
}

function ThinkingBlock({ text, label }: { text: string; label: string }) {
  return (
    <details className="chat-thinking">
      <summary className="chat-thinking__summary">
        <ChevronRight size={12} className="chat-thinking__chevron" />
        {label}
      </summary>
      <div className="chat-thinking__text">{text}</div>
    </details>
  );
}
