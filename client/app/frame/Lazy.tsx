// Renders a component that is loaded on first use. A failed load (a chunk the
// network lost, an update that removed it) offers another try instead of an
// empty pane.
import type { ComponentType } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import type { LazyComponent } from '../../core/frame/module-descriptor';
import { FRAME_TEXTS } from '../texts';

type Loaded<P> = { kind: 'loading' } | { kind: 'ready'; component: ComponentType<P> } | { kind: 'failed' };

/**
 * What each loader gave, so that a part shown again (the call manager on the
 * next call) paints in its first frame instead of after a frame of "loading".
 */
const loaded = new WeakMap<LazyComponent<never>, ComponentType<never>>();

function ready<P>(load: LazyComponent<P>): Loaded<P> {
  const component = loaded.get(load as LazyComponent<never>) as ComponentType<P> | undefined;
  return component ? { kind: 'ready', component } : { kind: 'loading' };
}

export function Lazy<P extends object>({ load, props }: { load: LazyComponent<P>; props: P }) {
  const [state, setState] = useState<Loaded<P>>(() => ready(load));
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    let live = true;
    const known = ready(load);
    setState(known);
    if (known.kind === 'ready') return;
    load().then(
      (component) => {
        loaded.set(load as LazyComponent<never>, component as ComponentType<never>);
        if (live) setState({ kind: 'ready', component });
      },
      (e: unknown) => {
        console.warn('[frame] Ansicht nicht geladen', e);
        if (live) setState({ kind: 'failed' });
      },
    );
    return () => {
      live = false;
    };
  }, [load, attempt]);
  if (state.kind === 'ready') {
    const C = state.component;
    return <C {...props} />;
  }
  if (state.kind === 'failed') {
    return (
      <div class="lazy-failed" role="alert">
        {FRAME_TEXTS.loadFailed}{' '}
        <button type="button" onClick={() => setAttempt((n) => n + 1)}>
          {FRAME_TEXTS.retry}
        </button>
      </div>
    );
  }
  return (
    <div class="lazy-loading" aria-busy="true">
      {FRAME_TEXTS.loading}
    </div>
  );
}
