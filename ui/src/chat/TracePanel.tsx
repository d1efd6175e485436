// The collapsible trace of the last turn, when the settings ask for it.
import { useState } from 'react';
import { useSettingsStore } from '../model/settingsStore';
import { useChatStore } from './chatStore';
import type { TraceStep } from '../model/chatTypes';

const shown = (data: unknown) => (typeof data === 'string' ? data : JSON.stringify(data, null, 2));

export function TracePanel() {
  const showTrace = useSettingsStore((s) => s.settings.show_trace);
  const trace = useChatStore((s) => s.trace);
  const generating = useChatStore((s) => s.generating);
  const [open, setOpen] = useState(false);
  if (!showTrace || !trace || generating) return null;
  const steps = Array.isArray(trace.steps) ? trace.steps : [];
  return (
    <div className="chat-trace">
      <button className="chat-trace__toggle" aria-expanded={open} onClick={() => setOpen((flag) => !flag)}>
        {open ? '▾' : '▸'} Pipeline Trace ({trace.total_ms}ms, {steps.length} steps)
      </button>
      {open && (
        <ol className="chat-trace__steps">
          {steps.map((step, index) => (
            <li key={index} className="chat-trace__step">
              <div className="chat-trace__step-head">
                <span className="chat-trace__label">{step.label}</span>
                <span className="chat-trace__time">{step.elapsed_ms}ms</span>
              </div>
              {step.label === 'final_prompt' ? <FinalPrompt step={step} /> : <pre className="chat-trace__data">{shown(step.data)}</pre>}
            </li>
          ))}
        </ol>
      )}
    </div>
  );
}

function FinalPrompt({ step }: { step: TraceStep }) {
  const [open, setOpen] = useState(false);
  const data = (step.data && typeof step.data === 'object' ? step.data : {}) as Record<string, unknown>;
  const history = Array.isArray(data.conversation_history) ? (data.conversation_history as Array<{ role?: unknown; content?: unknown }>) : [];
  const total = data.total_messages ?? '?';
  return (
    <div className="chat-trace__prompt">
      <div>
        Messages: {String(total)}
        {history.length > 0 && ` (${history.length} in history)`}
      </div>
      <button className="chat-trace__toggle" aria-expanded={open} onClick={() => setOpen((flag) => !flag)}>
        {open ? '▾ Hide full prompt' : '▸ Show full prompt'}
      </button>
      {open && (
        <>
          {data.system_prompt !== undefined && data.system_prompt !== null && (
            <section>
              <h4 className="chat-trace__section">System Prompt</h4>
              <pre className="chat-trace__data">{shown(data.system_prompt)}</pre>
            </section>
          )}
          {data.conversation_history !== undefined && data.conversation_history !== null && (
            <section>
              <h4 className="chat-trace__section">Conversation History ({history.length} messages)</h4>
              {history.map((entry, index) => (
                <div key={index} className="chat-trace__entry">
                  <span className="chat-trace__label">{String(entry.role ?? '')}</span>
                  <pre className="chat-trace__data">{shown(entry.content ?? '')}</pre>
                </div>
              ))}
            </section>
          )}
          {data.user_block !== undefined && data.user_block !== null && (
            <section>
              <h4 className="chat-trace__section">User Block</h4>
              <pre className="chat-trace__data">{shown(data.user_block)}</pre>
            </section>
          )}
        </>
      )}
    </div>
  );
}
