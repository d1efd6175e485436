// How full the model's context is, as a small gauge in the chat panel's header.
import { useChatStore } from './chatStore';
import { contextIndicator } from './streamChat';

export function ContextIndicator() {
  const usage = useChatStore((s) => s.contextUsage);
  const { percent, level, tooltip } = contextIndicator(usage);
  return (
    <span className={`chat-context chat-context--${level}`} title={tooltip} aria-label={tooltip} role="img">
      <span className="chat-context__bar">
        <span className="chat-context__fill" style={{ width: `${percent}%` }} />
      </span>
      <span className="chat-context__value">{percent}%</span>
    </span>
  );
}
