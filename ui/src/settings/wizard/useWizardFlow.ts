// The setup wizard's flow: which screen shows, the settings being filled in, the connection and the pulls.
import { useEffect, useReducer, useRef, useState } from 'react';
import { setHideChatPanel } from '../../base/preferencesStore';
import { errorMessage } from '../../ipc';
import {
  DEFAULT_MODELS,
  hardwareTiers,
  modelsForProvider,
  tierModels,
  WIZARD_PROVIDERS,
  type HardwareTier,
  type TierId,
} from '../../model/catalogue';
import { pullModelsInOrder, type PullControl, type PullStatus } from '../pullModels';
import { useSettingsStore } from '../../model/settingsStore';
import { checkProviderConnection, ensureSettingsLoaded, saveSettings } from '../../model/settingsActions';
import type { ProviderType, Settings, SystemInfo } from '../../model/settingsTypes';
import { getSystemInfo } from '../../ipc/calls';

export type Step = 'welcome' | 'ai-setup' | 'ready';
export type Substep = 'choose-provider' | 'connect' | 'pull-models' | 'models';
export type Choice = 'yes' | 'skip' | 'no' | null;

export interface WizardState {
  step: Step;
  substep: Substep;
  choice: Choice;
  provider: ProviderType | null;
  /** The settings as the wizard fills them in; saved on "Connect" and at the end. */
  copy: Settings;
  connecting: boolean;
  attempted: boolean;
  /** Why the last "Connect" could not save; a status from before it must not read as this connection's. */
  connectError: string | null;
  showKey: boolean;
  selectedTier: TierId | null;
  pullStatus: Record<string, PullStatus>;
  pulling: boolean;
  finishError: string | null;
}

export type WizardAction =
  | { type: 'loaded'; settings: Settings; connected: boolean }
  | { type: 'edit'; changes: Partial<Settings> }
  | { type: 'go'; step?: Step; substep?: Substep; choice?: Choice }
  | { type: 'skip'; choice: Choice }
  | { type: 'choose-provider'; provider: ProviderType; models: Partial<Settings> | undefined }
  | { type: 'connecting' }
  | { type: 'connected'; error: string | null }
  | { type: 'toggle-key' }
  | { type: 'select-tier'; tier: TierId; models: Partial<Settings> }
  | { type: 'pull-start'; models: string[] }
  | { type: 'pull-status'; model: string; status: PullStatus }
  | { type: 'pull-end' }
  | { type: 'pull-reset' }
  | { type: 'back' }
  | { type: 'finish-error'; error: string | null };

const WAITING: PullStatus = { status: 'Waiting...', total: null, completed: null, done: false, error: null };

export function initialWizardState(settings: Settings): WizardState {
  return {
    step: 'welcome',
    substep: 'choose-provider',
    choice: null,
    provider: null,
    copy: settings,
    connecting: false,
    attempted: false,
    connectError: null,
    showKey: false,
    selectedTier: null,
    pullStatus: {},
    pulling: false,
    finishError: null,
  };
}

function back(state: WizardState): WizardState {
  if (state.step === 'ready') {
    if (state.choice === 'yes' && state.provider) {
      return { ...state, step: 'ai-setup', substep: state.provider === 'subscription' ? 'connect' : 'models' };
    }
    return { ...state, step: 'ai-setup', choice: null };
  }
  switch (state.substep) {
    case 'connect':
      return { ...state, substep: 'choose-provider' };
    case 'pull-models':
      return { ...state, pulling: false, pullStatus: {}, substep: 'connect' };
    case 'models':
      return state.provider === 'ollama' ? { ...state, pullStatus: {}, substep: 'pull-models' } : { ...state, substep: 'connect' };
    default:
      return { ...state, choice: null };
  }
}

export function wizardReducer(state: WizardState, action: WizardAction): WizardState {
  switch (action.type) {
    case 'loaded': {
      const stored = action.settings.provider_type;
      if (!stored || stored === 'none') return { ...state, copy: action.settings };
      return { ...state, copy: action.settings, provider: stored, attempted: state.attempted || action.connected };
    }
    case 'edit':
      return { ...state, copy: { ...state.copy, ...action.changes } };
    case 'go':
      return {
        ...state,
        step: action.step ?? state.step,
        substep: action.substep ?? state.substep,
        choice: action.choice === undefined ? state.choice : action.choice,
      };
    case 'skip':
      return { ...state, choice: action.choice, provider: null, step: 'ready' };
    case 'choose-provider': {
      const changes: Partial<Settings> = { provider_type: action.provider };
      if (state.copy.provider_type !== action.provider && action.models) Object.assign(changes, action.models);
      return {
        ...state,
        provider: action.provider,
        attempted: false,
        connectError: null,
        copy: { ...state.copy, ...changes },
        substep: 'connect',
      };
    }
    case 'connecting':
      return { ...state, connecting: true, connectError: null };
    case 'connected':
      return { ...state, connecting: false, attempted: true, connectError: action.error };
    case 'toggle-key':
      return { ...state, showKey: !state.showKey };
    case 'select-tier':
      return { ...state, selectedTier: action.tier, copy: { ...state.copy, ...action.models } };
    case 'pull-start':
      return { ...state, pulling: true, pullStatus: Object.fromEntries(action.models.map((m) => [m, WAITING])) };
    case 'pull-status':
      return { ...state, pullStatus: { ...state.pullStatus, [action.model]: action.status } };
    case 'pull-end':
      return { ...state, pulling: false };
    case 'pull-reset':
      return { ...state, pulling: false, pullStatus: {} };
    case 'back':
      return back(state);
    case 'finish-error':
      return { ...state, finishError: action.error };
  }
}

const WIZARD_NAMES: Partial<Record<ProviderType, string>> = {
  anthropic: 'Claude',
  open_ai: 'OpenAI',
  ollama: 'Ollama',
  subscription: 'Pagora AI',
};

/** The wizard's state, what follows from it, and its actions. */
export function useWizardFlow(complete: () => void) {
  const store = useSettingsStore();
  const [state, dispatch] = useReducer(wizardReducer, store.settings, initialWizardState);
  const [systemInfo, setSystemInfo] = useState<SystemInfo | null>(null);
  const control = useRef<PullControl>({ run: 0, cancelled: false });
  const tookStore = useRef(false);

  useEffect(() => {
    getSystemInfo().then(setSystemInfo, () => setSystemInfo(null));
    ensureSettingsLoaded();
  }, []);

  // The copy takes the store's settings the first time they are loaded.
  useEffect(() => {
    if (!store.loaded || tookStore.current) return;
    tookStore.current = true;
    dispatch({ type: 'loaded', settings: store.settings, connected: store.providerConnected });
  }, [store.loaded, store.settings, store.providerConnected]);

  const { provider, copy } = state;
  const tiers = systemInfo ? hardwareTiers(systemInfo.total_memory_bytes, systemInfo.is_apple_silicon) : null;
  const tier: HardwareTier | null = tiers
    ? (tiers.tiers.find((t) => t.id === state.selectedTier) ?? tiers.tiers.find((t) => t.id === tiers.recommended) ?? null)
    : null;
  const connected = state.attempted && state.connectError === null && store.providerConnected;
  const offered = provider ? modelsForProvider(provider, store.availableModels) : [];
  const modelsReady =
    provider !== 'ollama' || [copy.generation_model, copy.router_model, copy.summarise_model].every((m) => offered.includes(m));
  const label = provider ? (WIZARD_PROVIDERS.find((p) => p.id === provider)?.label ?? '') : '';
  const wizardName = provider ? (WIZARD_NAMES[provider] ?? label) : '';

  const edit = (changes: Partial<Settings>) => dispatch({ type: 'edit', changes });

  const skipToReady = (choice: Choice) => {
    dispatch({ type: 'skip', choice });
    if (choice === 'no') setHideChatPanel(true);
  };

  const chooseProvider = (id: ProviderType) =>
    dispatch({ type: 'choose-provider', provider: id, models: id === 'ollama' && tier ? tierModels(tier) : DEFAULT_MODELS[id] });

  const connect = async () => {
    dispatch({ type: 'connecting' });
    let error: string | null = null;
    try {
      const { setup_completed: _ignored, ...rest } = copy;
      void _ignored;
      await saveSettings(rest);
      await checkProviderConnection();
    } catch (failure) {
      error = `Failed to save settings: ${errorMessage(failure)}`;
    } finally {
      dispatch({ type: 'connected', error });
    }
  };

  const startPull = async (models: string[]) => {
    dispatch({ type: 'pull-start', models });
    const current = await pullModelsInOrder(models, copy.ollama_base_url, control.current, (model, status) =>
      dispatch({ type: 'pull-status', model, status }),
    );
    if (!current) return;
    await checkProviderConnection();
    dispatch({ type: 'pull-end' });
  };

  const stopPulls = () => {
    control.current.cancelled = true;
    control.current.run++;
  };

  const cancelPull = () => {
    stopPulls();
    dispatch({ type: 'pull-reset' });
  };

  const applyTier = () => {
    if (tier) edit({ ...tierModels(tier), ollama_num_ctx: tier.numCtx });
    dispatch({ type: 'go', substep: 'models' });
  };

  const goBack = () => {
    if (state.step !== 'ready' && state.substep === 'pull-models') stopPulls();
    dispatch({ type: 'back' });
  };

  const finish = async () => {
    dispatch({ type: 'finish-error', error: null });
    try {
      if (provider) await saveSettings({ ...copy, setup_completed: true });
      else await saveSettings({ provider_type: 'none', setup_completed: true });
    } catch (error) {
      dispatch({ type: 'finish-error', error: String(error) });
      return;
    }
    complete();
  };

  return {
    state,
    dispatch,
    store,
    tiers,
    tier,
    connected,
    offered,
    modelsReady,
    label,
    wizardName,
    edit,
    skipToReady,
    chooseProvider,
    connect,
    startPull,
    cancelPull,
    applyTier,
    back: goBack,
    finish,
  };
}

export type WizardFlow = ReturnType<typeof useWizardFlow>;
