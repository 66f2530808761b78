// The dialog as the frame opens it from the tool button: the picture the
// button took, the service's operation, and where the report was made from.
import { useMemo } from 'preact/hooks';
import { config } from '../../core/config';
import type { ModuleContext, ToolPlace } from '../../core/frame/module-descriptor';
import { loadDictate } from '../dictation';
import { feedbackApi } from './api';
import type { FeedbackDeps } from './feedback-store';
import { FeedbackDialog } from './FeedbackDialog';

export function FeedbackOverlay({ prepared, place, onClose }: { ctx: ModuleContext; prepared: unknown; place: ToolPlace; onClose(): void }) {
  const deps = useMemo<FeedbackDeps>(
    () => ({
      feedback: feedbackApi.feedback,
      loadDictation: loadDictate,
      place: () => ({ version: config.uiVersion, view: place.layout, nav: place.entry ?? '', url: window.location.href, width: window.innerWidth, height: window.innerHeight }),
    }),
    [place],
  );
  return <FeedbackDialog picture={typeof prepared === 'string' ? prepared : null} deps={deps} onClose={onClose} />;
}
