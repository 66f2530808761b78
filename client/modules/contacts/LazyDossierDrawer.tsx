// The dossier drawer travels in its own chunk: it is opened rarely, and the
// call card that offers it is part of the first paint.
import type { FunctionComponent } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import type { CallerDossierDrawerProps } from './CallerDossierDrawer';

let loaded: FunctionComponent<CallerDossierDrawerProps> | null = null;

export function CallerDossierDrawer(props: CallerDossierDrawerProps) {
  const [Drawer, setDrawer] = useState(() => loaded);
  useEffect(() => {
    if (Drawer) return;
    let gone = false;
    void import('./CallerDossierDrawer').then(
      (m) => {
        loaded = m.CallerDossierDrawer;
        if (!gone) setDrawer(() => loaded);
      },
      () => undefined,
    );
    return () => {
      gone = true;
    };
  }, [Drawer]);
  return Drawer ? <Drawer {...props} /> : null;
}
