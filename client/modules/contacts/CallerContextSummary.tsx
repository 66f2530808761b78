// The caller's dossier in a few lines on the call card. The block is a button:
// in the large window it opens the drawer, in the compact one it asks for the
// large window and the drawer opens there.
import { useEffect, useState } from 'preact/hooks';
import type { CallerContext } from './api';
import { contextError, loadCallerContext, rememberDossierToOpen, wantsCallerContext } from './caller-context';
import { summaryModel, type SummaryVariant } from './caller-dossier';
import './contacts.css';

export interface CallerContextSummaryProps {
  phone: string;
  variant: SummaryVariant;
  ringing?: boolean;
  /** The large window: open the drawer. */
  onOpen?(): void;
  /** The compact window: show the large window (the number is remembered for its call card). */
  onOpenLarge?(): void;
  /** Tests hand in the context; otherwise it is loaded. */
  context?: CallerContext | null;
  now?: number;
}

/** The caller's context for a number of at least 5 digits; the error text when the load failed. */
export function useCallerContext(phone: string, given?: CallerContext | null) {
  const [state, setState] = useState<{ context: CallerContext | null; error: string | null; loading: boolean }>({
    context: given ?? null,
    error: null,
    loading: false,
  });
  useEffect(() => {
    if (given !== undefined || !wantsCallerContext(phone)) return;
    let gone = false;
    setState((s) => ({ ...s, loading: true, error: null }));
    loadCallerContext(phone).then(
      (context) => !gone && setState({ context, error: null, loading: false }),
      (e: unknown) => !gone && setState({ context: null, error: contextError(e), loading: false }),
    );
    return () => {
      gone = true;
    };
  }, [phone, given]);
  return given !== undefined ? { context: given, error: null, loading: false } : state;
}

export function CallerContextSummary({ phone, variant, ringing = false, onOpen, onOpenLarge, context: given, now }: CallerContextSummaryProps) {
  const { context } = useCallerContext(phone, given);
  const model = context ? summaryModel(context, variant, { ringing, now }) : null;
  if (!model) return null;
  const open = () => {
    if (variant === 'voll') onOpen?.();
    else {
      rememberDossierToOpen(phone);
      onOpenLarge?.();
    }
  };
  return (
    <button type="button" class="caller-summary" data-variant={variant} onClick={open}>
      {model.company ? <span class="caller-summary-company">{model.company}</span> : null}
      {model.chips.length > 0 ? (
        <span class="chips">
          {model.chips.map((c) => (
            <span key={c.text} class={`chip${c.brenna ? ' chip-brenna' : ''}`}>
              {c.text}
            </span>
          ))}
        </span>
      ) : null}
      {model.facts ? <span class="caller-summary-facts">{model.facts}</span> : null}
      {model.last ? <span class="caller-summary-last">{model.last}</span> : null}
      {model.openPoints ? <span class="caller-summary-open">{model.openPoints}</span> : null}
      {model.quote ? <q class="caller-summary-quote">{model.quote}</q> : null}
      <span class="caller-summary-action">{model.action}</span>
    </button>
  );
}
