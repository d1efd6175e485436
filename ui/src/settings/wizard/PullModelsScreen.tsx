// Installing the models of a hardware tier into Ollama, with each model's progress.
import { Check, Loader, RotateCw, TriangleAlert } from 'lucide-react';
import { Icon } from '../../base/Icon';
import { tierModels } from '../../model/catalogue';
import type { WizardFlow } from './useWizardFlow';
import type { WizardScreen } from './parts';

function plan(flow: WizardFlow) {
  const { tier, offered, state } = flow;
  const toPull = tier ? [...new Set(tier.pull)] : [];
  const started = state.pulling || Object.keys(state.pullStatus).length > 0;
  const failed = toPull.filter((m) => state.pullStatus[m]?.error);
  const allThere = toPull.every((m) => offered.includes(m) || (state.pullStatus[m]?.done && !state.pullStatus[m]?.error));
  return { toPull, started, failed, allThere };
}

function Body({ flow }: { flow: WizardFlow }) {
  const { tiers, tier, offered, state } = flow;
  const { toPull, started } = plan(flow);
  return (
    <>
      <h1 className="setup-wizard__title">Install Models</h1>
      {tiers && <span className="setup-wizard__badge">{tiers.ramLabel}</span>}
      <p className="setup-wizard__text">Choose a model size and we'll install everything Pagora needs.</p>
      {tiers && !started && (
        <div className="setup-wizard__tiers">
          {tiers.tiers.map((t) => (
            <button
              key={t.id}
              className={`setup-wizard__tier ${tier?.id === t.id ? 'setup-wizard__tier--active' : ''}`}
              onClick={() => flow.dispatch({ type: 'select-tier', tier: t.id, models: tierModels(t) })}
            >
              {t.id === tiers.recommended && <span className="setup-wizard__recommended">Recommended</span>}
              <span className="setup-wizard__tier-label">{t.label}</span>
              <span className="setup-wizard__tier-desc">{t.description}</span>
              <span className="setup-wizard__tier-disk">{`~${t.diskGb} GB disk space`}</span>
            </button>
          ))}
        </div>
      )}
      {started && (
        <ul className="setup-wizard__pulls">
          {toPull.map((model) => {
            const status = state.pullStatus[model];
            const installed = offered.includes(model) && !status;
            const percent = status?.total && status.completed ? Math.round((status.completed / status.total) * 100) : null;
            const done = installed || (status?.done ?? false);
            return (
              <li key={model} className={`setup-wizard__pull ${done ? 'setup-wizard__pull--done' : ''}`}>
                <span className="setup-wizard__pull-name">{model}</span>
                <span className="setup-wizard__pull-status">
                  {installed ? (
                    <>
                      <Check size={14} /> Already installed
                    </>
                  ) : status?.error ? (
                    <>
                      <TriangleAlert size={14} /> {status.error}
                    </>
                  ) : status?.done ? (
                    <>
                      <Check size={14} /> Installed
                    </>
                  ) : (
                    `${status?.status ?? ''}${percent !== null ? ` — ${percent}%` : ''}`
                  )}
                </span>
                {percent !== null && !status?.done && (
                  <span className="setup-wizard__bar">
                    <span className="setup-wizard__bar-fill" style={{ width: `${percent}%` }} />
                  </span>
                )}
              </li>
            );
          })}
        </ul>
      )}
    </>
  );
}

export const PullModelsScreen: WizardScreen = {
  picture: null,
  Body,
  footer: (flow) => {
    const { toPull, started, failed, allThere } = plan(flow);
    const { pulling } = flow.state;
    return (
      <>
        {pulling ? (
          <button className="setup-wizard__btn" onClick={flow.cancelPull}>
            Cancel
          </button>
        ) : (
          <button className="setup-wizard__btn" onClick={flow.back}>
            Back
          </button>
        )}
        <span className="setup-wizard__footer-right">
          {!started && (
            <button className="setup-wizard__btn" onClick={flow.applyTier}>
              Skip
            </button>
          )}
          {flow.tier &&
            (allThere && failed.length === 0 ? (
              <button className="setup-wizard__btn setup-wizard__btn--primary" onClick={flow.applyTier}>
                <Check size={16} /> Next
              </button>
            ) : failed.length > 0 && !pulling ? (
              <button className="setup-wizard__btn setup-wizard__btn--primary" onClick={() => void flow.startPull(failed)}>
                <RotateCw size={16} /> Retry Failed
              </button>
            ) : (
              <button
                className="setup-wizard__btn setup-wizard__btn--primary"
                disabled={pulling}
                onClick={() => void flow.startPull(toPull.filter((m) => !flow.offered.includes(m)))}
              >
                {pulling ? (
                  <>
                    <Loader size={16} className="setup-wizard__spinner" /> Downloading...
                  </>
                ) : (
                  <>
                    <Icon name="icon-download" size={16} /> Install Models
                  </>
                )}
              </button>
            ))}
        </span>
      </>
    );
  },
};
