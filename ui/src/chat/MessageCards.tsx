// The cards of an AI message: tool activity, results, outline previews, proposals and the batch bar.
// The cards share the message's parts and its busy flags, so they stay in one file.
import { Check, Copy, Loader2, Pencil } from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';
import { useOutlinePreviewStore } from '../base/outlinePreview';
import { useChatStore } from './chatStore';
import { renderMarkdown } from './markdown';
import { batchCounts, isBatchMode, layoutProposals, proposalFields, toolLabel } from './proposals';
import type { ToolActivity, ToolProposal, ToolResult } from '../model/chatTypes';

interface CardsProps {
  projectId: string;
  messageId: string;
  results: ToolResult[];
  proposals: ToolProposal[];
  activities?: ToolActivity[];
  /** On the reply being generated, or one that was not stored: cards show their state but act on nothing. */
  live: boolean;
}

const ACTIVITY_SIGNS: Record<string, string> = { running: '⟳', done: '✓', queued: '◇' };

export function MessageCards({ projectId, messageId, results, proposals, activities = [], live }: CardsProps) {
  const previews = results.filter((result) => result.entity_type === 'outline_preview');
  const others = results.filter((result) => result.entity_type !== 'outline_preview');
  const batch = isBatchMode(proposals);
  const layout = layoutProposals(proposals);
  const counts = batchCounts(proposals);
  const busy = useChatStore((s) => s.busy);
  const store = useChatStore.getState();
  const act = (run: () => void) => () => {
    if (!live) run();
  };
  if (activities.length === 0 && results.length === 0 && proposals.length === 0) return null;
  return (
    <div className="chat-cards">
      {activities.map((activity) => (
        <div key={`${activity.tool_name}\u0000${activity.label}`} className={`chat-activity chat-activity--${activity.status}`}>
          <span className={`chat-activity__sign${activity.status === 'running' ? ' chat-spin' : ''}`} aria-hidden="true">
            {ACTIVITY_SIGNS[activity.status] ?? '✗'}
          </span>
          <span className="chat-activity__label">{activity.label}</span>
        </div>
      ))}
      {previews.map((result, index) => (
        <OutlinePreviewCard key={`preview-${index}`} result={result} />
      ))}
      {others.map((result, index) => (
        <div key={`result-${index}`} className="chat-card chat-card--result">
          <CardHead label={toolLabel(result.tool_name)} badge={result.success ? ['Done', 'ok'] : ['Failed', 'error']} />
          {result.message && <p className="chat-card__message">{result.message}</p>}
        </div>
      ))}
      {layout.map((card) => {
        if (card.kind === 'group') {
          const members = [card.primary, ...card.relationships];
          return (
            <GroupCard
              key={`group-${card.primary}`}
              proposals={proposals}
              primary={card.primary}
              relationships={card.relationships}
              batch={batch}
              locked={live}
              busy={members.some((index) => busy[`${messageId}:${index}`])}
              messageId={messageId}
              onAccept={act(() => void store.acceptGroup(projectId, messageId, card.primary, card.relationships))}
              onDismiss={act(() => store.setStatuses(projectId, messageId, members, 'dismissed'))}
              onInclude={act(() => store.setStatuses(projectId, messageId, members, 'proposed'))}
            />
          );
        }
        const proposal = proposals[card.index];
        const common = {
          proposal,
          batch,
          locked: live,
          messageId,
          index: card.index,
          onAccept: act(() => void store.acceptProposal(projectId, messageId, card.index)),
          onDismiss: act(() => store.setStatuses(projectId, messageId, [card.index], 'dismissed')),
          onInclude: act(() => store.setStatuses(projectId, messageId, [card.index], 'proposed')),
        };
        return card.kind === 'prose' ? (
          <ProseCard key={`card-${card.index}`} {...common} onSave={(content) => !live && store.saveProseEdit(projectId, messageId, card.index, content)} />
        ) : (
          <PlainCard key={`card-${card.index}`} {...common} />
        );
      })}
      {batch && counts.included > 0 && (
        <div className="chat-batch">
          <span className="chat-batch__count">
            {counts.included} of {counts.total} included
          </span>
          <button className="btn btn--small btn--primary" disabled={live} onClick={act(() => void store.acceptAll(projectId, messageId))}>
            Accept All ({counts.included})
          </button>
          <button className="btn btn--small" disabled={live} onClick={act(() => store.dismissAll(projectId, messageId))}>
            Dismiss All
          </button>
        </div>
      )}
    </div>
  );
}

function CardHead({ label, badge, children }: { label: ReactNode; badge?: [string, string] | null; children?: ReactNode }) {
  return (
    <div className="chat-card__head">
      <span className="chat-card__label">{label}</span>
      {children}
      {badge && <span className={`chat-card__badge chat-card__badge--${badge[1]}`}>{badge[0]}</span>}
    </div>
  );
}

function OutlinePreviewCard({ result }: { result: ToolResult }) {
  const active = useOutlinePreviewStore((s) => s.active);
  const badge: [string, string] | null =
    result.outline_status === 'accepted' ? ['Accepted', 'ok'] : result.outline_status === 'dismissed' ? ['Dismissed', 'muted'] : null;
  const state = active ? 'active' : (result.outline_status ?? 'resolved');
  return (
    <div className={`chat-card chat-card--outline chat-card--${state}`}>
      <CardHead label="Outline Preview" badge={badge} />
      <p className="chat-card__message">{(result.message ?? '').split('\n')[0]}</p>
      {active && <p className="chat-card__hint">Review the changes on the workspace board, then accept or dismiss.</p>}
    </div>
  );
}

interface SingleProps {
  proposal: ToolProposal;
  batch: boolean;
  locked: boolean;
  messageId: string;
  index: number;
  onAccept(): void;
  onDismiss(): void;
  onInclude(): void;
}

function useBusy(messageId: string, index: number) {
  return useChatStore((s) => s.busy[`${messageId}:${index}`] === true);
}

function Fields({ proposal }: { proposal: ToolProposal }) {
  const fields = proposalFields(proposal);
  if (fields.length === 0) return null;
  return (
    <dl className="chat-card__fields">
      {fields.map((field) => (
        <div key={field.key} className="chat-card__field">
          <dt>{field.label}</dt>
          <dd>{field.value}</dd>
        </div>
      ))}
    </dl>
  );
}

function ConflictText({ message }: { message: string }) {
  return (
    <p className="chat-card__error">
      {message} Click <strong>Overwrite</strong> to replace the existing content.
    </p>
  );
}

/** The confirmation ahead of an overwrite. */
function OverwriteConfirm({ name, onCancel, onConfirm }: { name: unknown; onCancel(): void; onConfirm(): void }) {
  return (
    <div className="chat-card__confirm" role="alertdialog" aria-label="Overwrite">
      <p>
        This will overwrite the existing content for {typeof name === 'string' && name !== '' ? <strong>{name}</strong> : 'this entity'}. Continue?
      </p>
      <div className="chat-card__buttons">
        <button className="btn btn--small" onClick={onCancel}>
          Cancel
        </button>
        <button className="btn btn--small btn--primary" onClick={onConfirm}>
          Overwrite
        </button>
      </div>
    </div>
  );
}

function Buttons({ children, busy }: { children: ReactNode; busy?: boolean }) {
  return (
    <div className="chat-card__buttons">
      {busy && <Loader2 size={14} className="chat-spin chat-card__spinner" aria-label="Working" />}
      {children}
    </div>
  );
}

/** The badge, message and buttons every proposal card shares. */
function Decision(props: {
  status: ToolProposal['status'];
  conflict: boolean;
  errorText: string;
  batch: boolean;
  busy: boolean;
  /** Acts on nothing: the reply is still generated, or it was not stored. */
  locked: boolean;
  acceptLabel: string;
  overwriteLabel: string;
  name: unknown;
  acceptedBadge: string;
  onAccept(): void;
  onDismiss(): void;
  onInclude(): void;
}) {
  const [confirming, setConfirming] = useState(false);
  const { status, batch } = props;
  const busy = props.busy;
  const off = props.busy || props.locked;
  if (status === 'accepted' || status === 'dismissed') return null;
  if (status === 'error') {
    return (
      <>
        {props.conflict ? <ConflictText message={props.errorText} /> : props.errorText && <p className="chat-card__error">{props.errorText}</p>}
        {confirming ? (
          <OverwriteConfirm
            name={props.name}
            onCancel={() => setConfirming(false)}
            onConfirm={() => {
              setConfirming(false);
              props.onAccept();
            }}
          />
        ) : (
          <Buttons busy={busy}>
            <button className="btn btn--small btn--primary" disabled={off} onClick={props.conflict ? () => setConfirming(true) : props.onAccept}>
              {props.conflict ? props.overwriteLabel : 'Retry'}
            </button>
            <button className="btn btn--small" disabled={off} onClick={props.onDismiss}>
              Dismiss
            </button>
          </Buttons>
        )}
      </>
    );
  }
  return (
    <Buttons busy={busy}>
      {batch ? (
        <button className="btn btn--small" disabled={off} onClick={props.onDismiss}>
          Exclude
        </button>
      ) : (
        <>
          <button className="btn btn--small btn--primary" disabled={off} onClick={props.onAccept}>
            {props.acceptLabel}
          </button>
          <button className="btn btn--small" disabled={off} onClick={props.onDismiss}>
            Dismiss
          </button>
        </>
      )}
    </Buttons>
  );
}

function badgeFor(status: ToolProposal['status'], conflict: boolean, batch: boolean, accepted: string): [string, string] | null {
  if (status === 'accepted') return [accepted, 'ok'];
  if (status === 'dismissed') return batch ? ['Excluded', 'muted'] : null;
  if (status === 'error') return conflict ? ['Exists', 'warning'] : ['Failed', 'error'];
  return null;
}

function IncludeButton({ onInclude, locked }: { onInclude(): void; locked: boolean }) {
  return (
    <Buttons>
      <button className="btn btn--small" disabled={locked} onClick={onInclude}>
        Include
      </button>
    </Buttons>
  );
}

function PlainCard({ proposal, batch, locked, messageId, index, onAccept, onDismiss, onInclude }: SingleProps) {
  const busy = useBusy(messageId, index);
  const conflict = proposal.status === 'error' && proposal.conflict === true;
  if (proposal.status === 'dismissed' && !batch) return null;
  return (
    <div className={`chat-card chat-card--proposal chat-card--${proposal.status}`}>
      <CardHead label={toolLabel(proposal.tool_name)} badge={badgeFor(proposal.status, conflict, batch, 'Added')} />
      <Fields proposal={proposal} />
      {proposal.status === 'dismissed' ? (
        <IncludeButton onInclude={onInclude} locked={locked} />
      ) : (
        <Decision
          status={proposal.status}
          conflict={conflict}
          errorText={proposal.error_message ?? ''}
          batch={batch}
          busy={busy}
          locked={locked}
          acceptLabel="Accept"
          overwriteLabel="Overwrite"
          name={proposal.arguments?.name}
          acceptedBadge="Added"
          onAccept={onAccept}
          onDismiss={onDismiss}
          onInclude={onInclude}
        />
      )}
    </div>
  );
}

const PREVIEW_CHARS = 500;

function ProseCard(props: SingleProps & { onSave(content: string): void }) {
  const { proposal, batch, messageId, index } = props;
  const busy = useBusy(messageId, index);
  const [expanded, setExpanded] = useState(false);
  const [editing, setEditing] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 1500);
    return () => clearTimeout(timer);
  }, [copied]);
  if (proposal.status === 'dismissed' && !batch) return null;
  const args = proposal.arguments ?? {};
  const content = typeof args.content === 'string' ? args.content : '';
  const chapter = typeof args.chapter_name === 'string' && args.chapter_name !== '' ? ` — ${args.chapter_name}` : '';
  const sceneNumber = args.scene_number !== undefined && args.scene_number !== null && args.scene_number !== '' ? ` (Scene ${String(args.scene_number)})` : '';
  const insertAfter = typeof args.insert_after === 'string' ? args.insert_after : null;
  const shown = expanded || content.length <= PREVIEW_CHARS ? content : `${content.slice(0, PREVIEW_CHARS)}...`;
  return (
    <div className={`chat-card chat-card--proposal chat-card--prose chat-card--${proposal.status}`}>
      <CardHead label={`${toolLabel(proposal.tool_name)}${chapter}${sceneNumber}`} badge={badgeFor(proposal.status, false, batch, 'Saved')}>
        <button
          className="chat-card__tool"
          title={copied ? 'Copied!' : 'Copy'}
          aria-label="Copy"
          onClick={() => {
            void navigator.clipboard?.writeText(content).then(() => setCopied(true), () => {});
          }}
        >
          {copied ? <Check size={13} /> : <Copy size={13} />}
          {copied && <span className="chat-card__copied">Copied!</span>}
        </button>
        {proposal.status === 'proposed' && editing === null && !props.locked && (
          <button className="chat-card__tool" title="Edit" aria-label="Edit" onClick={() => setEditing(content)}>
            <Pencil size={13} />
          </button>
        )}
      </CardHead>
      {typeof args.synopsis === 'string' && args.synopsis !== '' && (
        <p className="chat-card__meta">
          <span className="chat-card__meta-label">Synopsis:</span> {args.synopsis}
        </p>
      )}
      {insertAfter !== null && (
        <p className="chat-card__meta">
          <span className="chat-card__meta-label">Insert after:</span> &quot;{insertAfter.length > 80 ? `${insertAfter.slice(0, 80)}...` : insertAfter}&quot;
        </p>
      )}
      {editing !== null ? (
        <>
          <textarea className="chat-card__editor field__input" rows={8} value={editing} aria-label="Scene text" onChange={(event) => setEditing(event.target.value)} />
          <div className="chat-card__buttons">
            <button className="btn btn--small" onClick={() => setEditing(null)}>
              Cancel edit
            </button>
            <button
              className="btn btn--small btn--primary"
              onClick={() => {
                props.onSave(editing);
                setEditing(null);
              }}
            >
              Save edits
            </button>
          </div>
        </>
      ) : (
        <>
          <div className="chat-card__prose" dangerouslySetInnerHTML={{ __html: renderMarkdown(shown) }} />
          {content.length > PREVIEW_CHARS && (
            <button className="chat-card__more" onClick={() => setExpanded((flag) => !flag)}>
              {expanded ? 'Show less' : 'Show more'}
            </button>
          )}
          {proposal.status === 'dismissed' ? (
            <IncludeButton onInclude={props.onInclude} locked={props.locked} />
          ) : (
            <Decision
              status={proposal.status}
              conflict={false}
              errorText={proposal.error_message ?? ''}
              batch={batch}
              busy={busy}
              locked={props.locked}
              acceptLabel="Accept"
              overwriteLabel="Overwrite"
              name={args.name}
              acceptedBadge="Saved"
              onAccept={props.onAccept}
              onDismiss={props.onDismiss}
              onInclude={props.onInclude}
            />
          )}
        </>
      )}
    </div>
  );
}

function GroupCard(props: {
  proposals: ToolProposal[];
  primary: number;
  relationships: number[];
  batch: boolean;
  busy: boolean;
  locked: boolean;
  messageId: string;
  onAccept(): void;
  onDismiss(): void;
  onInclude(): void;
}) {
  const head = props.proposals[props.primary];
  const relations = props.relationships.map((index) => props.proposals[index]);
  const members = [head, ...relations];
  const hasRelations = relations.length > 0;
  const accepted = members.every((p) => p.status === 'accepted');
  const failed = members.some((p) => p.status === 'error');
  const conflict = head.status === 'error' && head.conflict === true;
  const dismissed = head.status === 'dismissed';
  if (dismissed && !props.batch) return null;
  const status: ToolProposal['status'] = accepted ? 'accepted' : dismissed ? 'dismissed' : failed ? 'error' : 'proposed';
  const errorText = [
    ...(head.status === 'error' && !conflict && head.error_message ? [head.error_message] : []),
    ...relations.filter((p) => p.status === 'error' && p.error_message).map((p) => p.error_message as string),
  ].join('; ');
  return (
    <div className={`chat-card chat-card--proposal chat-card--group chat-card--${status}`}>
      <CardHead label={toolLabel(head.tool_name)} badge={badgeFor(status, conflict, props.batch, 'Added')} />
      <Fields proposal={head} />
      {hasRelations && (
        <div className="chat-card__relations">
          <div className="chat-card__relations-title">Relationships</div>
          {relations.map((relation, index) => (
            <div key={index} className="chat-card__relation">
              <span>
                {String(relation.arguments?.character_a ?? '')} ↔ {String(relation.arguments?.character_b ?? '')}
              </span>
              {typeof relation.arguments?.label === 'string' && relation.arguments.label !== '' && (
                <span className="chat-card__relation-label">{relation.arguments.label}</span>
              )}
              {relation.status === 'accepted' && <span className="chat-card__badge chat-card__badge--ok">Added</span>}
              {relation.status === 'error' && <span className="chat-card__badge chat-card__badge--error">Failed</span>}
            </div>
          ))}
        </div>
      )}
      {dismissed ? (
        <IncludeButton onInclude={props.onInclude} locked={props.locked} />
      ) : (
        <Decision
          status={status}
          conflict={conflict}
          errorText={conflict ? (head.error_message ?? '') : errorText}
          batch={props.batch}
          busy={props.busy}
          locked={props.locked}
          acceptLabel={hasRelations ? 'Accept All' : 'Accept'}
          overwriteLabel={hasRelations ? 'Overwrite & Add Relationships' : 'Overwrite'}
          name={head.arguments?.name}
          acceptedBadge="Added"
          onAccept={props.onAccept}
          onDismiss={props.onDismiss}
          onInclude={props.onInclude}
        />
      )}
    </div>
  );
}
