// Thumbs up and down under an AI message, with the reasons of a poor rating.
import { ThumbsDown, ThumbsUp } from 'lucide-react';
import { useState } from 'react';
import { useChatStore } from './chatStore';

const RATING_REASONS = [
  { id: 'ignored_instructions', label: 'Ignored my instructions' },
  { id: 'poor_quality', label: 'Poor writing quality' },
  { id: 'hallucination', label: 'Hallucinated / made things up' },
  { id: 'wrong_tone', label: 'Wrong tone or style' },
  { id: 'continuity_error', label: 'Continuity error' },
  { id: 'other', label: 'Other' },
] as const;

export function RatingButtons({ projectId, messageId }: { projectId: string; messageId: string }) {
  const rating = useChatStore((s) => s.messageFeedback[messageId]);
  const [picking, setPicking] = useState(false);
  const rate = useChatStore.getState().rate;
  return (
    <div className="chat-rating">
      {picking && (
        <div className="chat-rating__picker" role="menu" aria-label="What went wrong?">
          <div className="chat-rating__heading">What went wrong?</div>
          {RATING_REASONS.map((reason) => (
            <button
              key={reason.id}
              role="menuitem"
              className="chat-rating__reason"
              onClick={() => {
                rate(projectId, messageId, 'down', reason.id);
                setPicking(false);
              }}
            >
              {reason.label}
            </button>
          ))}
        </div>
      )}
      <button
        className={`chat-rating__btn${rating === 'up' ? ' chat-rating__btn--up' : ''}`}
        title="Good response"
        aria-label="Good response"
        aria-pressed={rating === 'up'}
        onClick={() => {
          rate(projectId, messageId, 'up');
          setPicking(false);
        }}
      >
        <ThumbsUp size={13} />
      </button>
      <button
        className={`chat-rating__btn${rating === 'down' ? ' chat-rating__btn--down' : ''}`}
        title="Poor response"
        aria-label="Poor response"
        aria-pressed={rating === 'down'}
        onClick={() => setPicking((open) => (rating === 'down' ? !open : true))}
      >
        <ThumbsDown size={13} />
      </button>
    </div>
  );
}
