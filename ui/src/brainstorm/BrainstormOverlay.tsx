// The "New from AI Chat" overlay: the brainstorm conversation, its progress tags and the confirmation panel
// that turns the outline into a new project.
import { ArrowUp, MessageCircle } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { ConfirmDialog } from '../base/ConfirmDialog';
import { errorMessage } from '../ipc';
import { windows, type FileFilter } from '../ipc/window';
import { projectFileName } from '../base/fileNames';
import { brainstormApi } from './brainstormApi';
import { useBrainstormStore } from './brainstormStore';
import { buildTemplateJson } from './buildTemplateJson';
import { ModelMarkdown } from './ModelMarkdown';
import { progressTags } from './progressTags';
import './brainstorm.css';
import { clearProjectError, createProjectWith, loadRecentProjects, saveProjectAs } from '../model/projectActions';
import { setPage } from '../base/navigation';

const PAGORA_FILTER: FileFilter[] = [{ name: 'Pagora Project', extensions: ['pagora'] }];
const INPUT_MAX_HEIGHT = 200;

function Dots({ building }: { building: boolean }) {
  return (
    <div className="brainstorm__bubble brainstorm__bubble--assistant brainstorm__waiting" aria-live="polite">
      <span className="brainstorm__dots" aria-hidden="true">
        <span />
        <span />
        <span />
      </span>
      {building && <span className="brainstorm__building">Building your story…</span>}
    </div>
  );
}

export function BrainstormOverlay({ onClose }: { onClose(): void }) {
  const { messages, streamingContent, extractedConcept, isStreaming, isReadyToCreate, readyData, error, hasStarted } = useBrainstormStore();
  const [input, setInput] = useState('');
  const [name, setName] = useState('');
  const [panelShown, setPanelShown] = useState(false);
  const [creating, setCreating] = useState(false);
  const [asking, setAsking] = useState(false);
  const end = useRef<HTMLDivElement | null>(null);
  const textArea = useRef<HTMLTextAreaElement | null>(null);
  const nameField = useRef<HTMLInputElement | null>(null);

  useEffect(() => {
    if (!hasStarted) useBrainstormStore.getState().startConversation();
  }, [hasStarted]);

  // Every new outline brings the panel back with its title.
  useEffect(() => {
    if (!isReadyToCreate || !readyData) return;
    setPanelShown(true);
    setName(typeof readyData.suggested_title === 'string' ? readyData.suggested_title : '');
  }, [isReadyToCreate, readyData]);

  useEffect(() => {
    if (panelShown) nameField.current?.focus();
  }, [panelShown]);

  useEffect(() => {
    if (!isStreaming && !panelShown) textArea.current?.focus();
  }, [isStreaming, panelShown]);

  useEffect(() => {
    end.current?.scrollIntoView?.({ behavior: 'smooth', block: 'end' });
  }, [messages, streamingContent, input]);

  const grow = (area: HTMLTextAreaElement) => {
    area.style.height = 'auto';
    area.style.height = `${Math.min(area.scrollHeight, INPUT_MAX_HEIGHT)}px`;
  };

  const send = () => {
    const text = input.trim();
    if (!text || isStreaming) return;
    useBrainstormStore.getState().sendMessage(text);
    setInput('');
    if (textArea.current) textArea.current.style.height = '';
  };

  const onInputKey = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === 'Enter' && !event.shiftKey) {
      event.preventDefault();
      send();
    }
  };

  const close = () => {
    onClose();
    useBrainstormStore.getState().reset();
  };
  const requestClose = () => {
    const { messages: held, isStreaming: writing } = useBrainstormStore.getState();
    if (held.length > 0 || writing) setAsking(true);
    else close();
  };

  const create = async () => {
    const trimmed = name.trim();
    const { extractedConcept: concept, readyData: outline } = useBrainstormStore.getState();
    if (!trimmed || !outline || creating) return;
    setCreating(true);
    try {
      const templateJson = buildTemplateJson(concept, outline);
      try {
        await createProjectWith(() => brainstormApi.createProjectFromJson(trimmed, templateJson));
      } catch (failure) {
        // Shown in the overlay, not on the home behind it.
        clearProjectError();
        throw failure;
      }
      const path = await windows()
        .saveDialog({ defaultPath: projectFileName(trimmed), filters: PAGORA_FILTER })
        .catch(() => null);
      if (path) await saveProjectAs(path);
      await loadRecentProjects();
      onClose();
      useBrainstormStore.getState().reset();
      setPage('workspace');
    } catch (failure) {
      useBrainstormStore.getState().setError(errorMessage(failure));
    } finally {
      setCreating(false);
    }
  };

  const tags = progressTags(extractedConcept, readyData);

  return (
    <div className="brainstorm-overlay">
      <div className="brainstorm" role="dialog" aria-modal="true" aria-labelledby="brainstorm-title">
        <header className="brainstorm__header">
          <MessageCircle size={18} aria-hidden="true" />
          <h2 id="brainstorm-title" className="brainstorm__title">
            New from AI Chat
          </h2>
          <button type="button" className="brainstorm__close" aria-label="Close" onClick={requestClose}>
            ×
          </button>
        </header>
        {tags.length > 0 && (
          <ul className="brainstorm__tags" aria-label="Gathered so far">
            {tags.map((tag) => (
              <li key={tag.label} className="brainstorm__tag">
                <span className="brainstorm__tag-label">{tag.label}</span>
                <span className="brainstorm__tag-detail">{tag.detail ?? '✓'}</span>
              </li>
            ))}
          </ul>
        )}
        <div className="brainstorm__messages">
          {messages.map((message, index) =>
            message.role === 'user' ? (
              <div key={index} className="brainstorm__bubble brainstorm__bubble--user">
                {message.content}
              </div>
            ) : message.content.trim() ? (
              <div key={index} className="brainstorm__bubble brainstorm__bubble--assistant">
                <ModelMarkdown text={message.content} />
              </div>
            ) : null,
          )}
          {isStreaming &&
            (streamingContent ? (
              <div className="brainstorm__bubble brainstorm__bubble--assistant brainstorm__bubble--streaming">
                <ModelMarkdown text={streamingContent} />
                <span className="brainstorm__cursor" aria-hidden="true" />
              </div>
            ) : (
              <Dots building={isReadyToCreate} />
            ))}
          {error && (
            <div className="brainstorm__error" role="alert">
              <span className="brainstorm__error-text">{error}</span>
              <button type="button" className="btn btn--small" onClick={() => useBrainstormStore.getState().setError(null)}>
                Dismiss
              </button>
            </div>
          )}
          <div ref={end} />
        </div>
        {panelShown && readyData ? (
          <section className="brainstorm__confirm" aria-label="Create project">
            {typeof readyData.summary === 'string' && readyData.summary && <ModelMarkdown className="brainstorm__summary" text={readyData.summary} />}
            <input
              ref={nameField}
              className="field__input brainstorm__name"
              placeholder="Project name..."
              aria-label="Project name"
              value={name}
              disabled={creating}
              onChange={(event) => setName(event.target.value)}
              onKeyDown={(event) => event.key === 'Enter' && void create()}
            />
            <div className="brainstorm__confirm-actions">
              <button type="button" className="btn btn--primary" disabled={!name.trim() || creating} onClick={() => void create()}>
                {creating ? 'Creating...' : 'Create Project'}
              </button>
              <button type="button" className="btn" disabled={creating} onClick={() => setPanelShown(false)}>
                Keep Chatting
              </button>
            </div>
          </section>
        ) : (
          <div className="brainstorm__input">
            <textarea
              ref={textArea}
              className="field__input brainstorm__textarea"
              rows={2}
              placeholder="Tell me about your book idea..."
              aria-label="Message"
              value={input}
              disabled={isStreaming}
              onChange={(event) => {
                setInput(event.target.value);
                grow(event.target);
              }}
              onKeyDown={onInputKey}
            />
            <button type="button" className="brainstorm__send" aria-label="Send" disabled={!input.trim() || isStreaming} onClick={send}>
              <ArrowUp size={16} aria-hidden="true" />
            </button>
          </div>
        )}
      </div>
      <ConfirmDialog
        open={asking}
        title="Close Chat"
        message="Discard this chat?"
        confirmLabel="Discard"
        onCancel={() => setAsking(false)}
        onConfirm={() => {
          setAsking(false);
          close();
        }}
      />
    </div>
  );
}
