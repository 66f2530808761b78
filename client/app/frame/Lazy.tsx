// Renders a component that is loaded on first use. A failed load (a chunk the
// network lost, an update that removed it) offers another try instead of an
// empty pane.
import type { ComponentType } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import type { LazyComponent } from '../../core/frame/module-descriptor';
import { FRAME_TEXTS } from '../texts';

type Loaded<P> = { kind: 'loading' } | { kind: 'ready'; component: ComponentType<P> } | { kind: 'failed' };

export function Lazy<P extends object>({ load, props }: { load: LazyComponent<P>; props: P }) {
  const [state, setState] = useState<Loaded<P>>({ kind: 'loading' });
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    let live = true;
    setState({ kind: 'loading' });
    load().then(
      (component) => live && setState({ kind: 'ready', component }),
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
