// The debug report: its confirmation box under the chat panel's header and the notices that follow.
import { useEffect, useRef, useState } from 'react';
import { heldSettings } from '../model/settingsActions';
import { useChatStore } from './chatStore';
import { buildDebugPayload, reportErrorText } from './debugReport';
import { getAppVersion, sendDebugReport } from '../ipc/calls';

const SENT_NOTICE_MS = 4000;
const ERROR_NOTICE_MS = 6000;

type Phase = 'idle' | 'confirm' | 'sending' | 'sent' | 'error';

export interface DebugReportState {
  phase: Phase;
  notes: string;
  errorText: string;
  setNotes(notes: string): void;
  openConfirm(): void;
  cancel(): void;
  send(): Promise<void>;
}

export function useDebugReport(projectId: string): DebugReportState {
  const [phase, setPhase] = useState<Phase>('idle');
  const [notes, setNotes] = useState('');
  const [errorText, setErrorText] = useState('');
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  useEffect(() => {
    setPhase('idle');
    setNotes('');
  }, [projectId]);

  const later = (ms: number) => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setPhase('idle'), ms);
  };

  return {
    phase,
    notes,
    errorText,
    setNotes,
    openConfirm: () => setPhase('confirm'),
    cancel: () => {
      setPhase('idle');
      setNotes('');
    },
    async send() {
      setPhase('sending');
      const appVersion = await getAppVersion().catch(() => 'unknown');
      const chat = useChatStore.getState();
      const payload = buildDebugPayload({
        groupId: chat.activeGroupId,
        groups: chat.groups,
        messages: chat.messages,
        settings: heldSettings(),
        appVersion: typeof appVersion === 'string' ? appVersion : 'unknown',
        notes,
      });
      try {
        await sendDebugReport({ payload });
        setPhase('sent');
        setNotes('');
        later(SENT_NOTICE_MS);
      } catch (failure) {
        setErrorText(reportErrorText(failure));
        setPhase('error');
        later(ERROR_NOTICE_MS);
      }
    },
  };
}

export function DebugReport({ report }: { report: DebugReportState }) {
  switch (report.phase) {
    case 'idle':
      return null;
    case 'sending':
      return <div className="chat-report__notice" role="status">Sending debug report...</div>;
    case 'sent':
      return <div className="chat-report__notice chat-report__notice--ok" role="status">Debug report sent — thank you!</div>;
    case 'error':
      return <div className="chat-report__notice chat-report__notice--error" role="alert">{report.errorText}</div>;
    case 'confirm':
      return (
        <div className="chat-report" role="dialog" aria-label="Send debug report">
          <p className="chat-report__text">
            This will send the full chat conversation (your messages and AI responses) to the Pagora team for debugging.
          </p>
          <p className="chat-report__text">
            <strong>Do not use this if your chat contains personal information you don&apos;t want to share.</strong>
          </p>
          <textarea
            className="chat-report__notes field__input"
            rows={3}
            placeholder="What went wrong? (optional)"
            value={report.notes}
            onChange={(event) => report.setNotes(event.target.value)}
          />
          <div className="chat-report__buttons">
            <button className="btn btn--small" onClick={report.cancel}>
              Cancel
            </button>
            <button className="btn btn--small btn--primary" onClick={() => void report.send()}>
              Send Report
            </button>
          </div>
        </div>
      );
  }
}
