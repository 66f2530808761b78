// "Anrufer-Akte": everything the service knows about a caller, beside the call.
import { useCallback, useEffect, useState } from 'preact/hooks';
import { Avatar } from '../../core/components/Avatar';
import type { CallerCall, CallerContext } from './api';
import { contextError, loadCallerContext } from './caller-context';
import {
  callKind,
  callUnfolds,
  callWhen,
  categoryText,
  customerMeta,
  customerName,
  dossierHead,
  durationText,
  hasBrennaData,
  hasTenantSection,
  objectAddress,
  openItemText,
  plainText as t,
  statsLine,
} from './caller-dossier';
import { DOSSIER_TEXTS as D } from './texts';
import './contacts.css';

export interface CallerDossierDrawerProps {
  phone: string;
  /** The call's name, used when the service names nobody. */
  name?: string | null;
  onClose(): void;
  /** The page's cached loader unless a test hands in another. */
  load?(phone: string, force: boolean): Promise<CallerContext>;
}

function CallRow({ call }: { call: CallerCall }) {
  const open = call.open_items ?? [];
  const who = t(call.answered_by?.name) || t(call.answered_by?.ext);
  const line = (
    <>
      <span>{callWhen(call.started_at)}</span>
      <span>{callKind(call)}</span>
      {durationText(call.duration_sec) ? <span>{durationText(call.duration_sec)}</span> : null}
      {t(call.line_name) ? <span>{D.calls.forLine(t(call.line_name))}</span> : null}
      {who ? <span>{D.calls.answeredBy(who)}</span> : null}
      {open.length > 0 ? <span class="chip">{D.calls.openChip(open.length)}</span> : null}
      {call.has_recording ? <span class="dossier-meta">{D.calls.recording}</span> : null}
      {t(call.summary) ? <span class="dossier-meta">{D.calls.aiNote}</span> : null}
    </>
  );
  if (!callUnfolds(call)) {
    return (
      <li class="dossier-call">
        <div class="dossier-call-line">{line}</div>
      </li>
    );
  }
  return (
    <li class="dossier-call">
      <details>
        <summary>{line}</summary>
        <div class="dossier-call-body">
          {t(call.category) || call.callback_required ? (
            <span class="chips">
              {t(call.category) ? <span class="chip">{categoryText(call.category)}</span> : null}
              {call.callback_required ? <span class="chip">{D.calls.callback}</span> : null}
            </span>
          ) : null}
          {t(call.summary) ? <p>{t(call.summary)}</p> : null}
          {t(call.outcome) ? <p>{D.calls.outcome(t(call.outcome))}</p> : null}
          {open.length > 0 ? (
            <ul class="dossier-list">
              {open.map((item, i) => (
                <li key={i}>{openItemText(item)}</li>
              ))}
            </ul>
          ) : null}
          {t(call.note) ? <p>{t(call.note)}</p> : null}
        </div>
      </details>
    </li>
  );
}

function Sections({ ctx }: { ctx: CallerContext }) {
  const stats = statsLine(ctx);
  const immo = ctx.brenna?.match?.immo;
  const bc = ctx.brenna?.match?.context;
  const brennaDown = ctx.brenna?.available === false;
  const erp = ctx.erp;
  const customers = (erp?.customers ?? []).slice(0, 5);
  const calls = ctx.history?.calls ?? [];
  const notes = (ctx.hub ?? []).map((h) => t(h.notes)).filter(Boolean);
  return (
    <>
      {stats ? (
        <div class="dossier-stats">
          {stats.map((s, i) => (
            <span key={i}>{s.label ? `${s.label} ${s.value}` : s.value}</span>
          ))}
        </div>
      ) : null}
      {immo && hasTenantSection(ctx) ? (
        <section>
          <h3>{D.tenant.title}</h3>
          {t(immo.liegenschaft) ? <div>{`${D.tenant.property}: ${t(immo.liegenschaft)}`}</div> : null}
          {t(immo.einheit_nr) ? <div>{`${D.tenant.unit}: ${t(immo.einheit_nr)}${immo.hauptmieter ? D.tenant.mainTenant : ''}`}</div> : null}
          {t(immo.vertrag_nr) ? <div>{`${D.tenant.contract}: ${t(immo.vertrag_nr)}`}</div> : null}
          <ul class="dossier-list">
            {(immo.offene_vorgaenge ?? []).map((v, i) => (
              <li key={i}>
                {t(v.titel) || D.tenant.caseFallback(t(v.nr))}
                <span class="dossier-meta">{` ${[t(v.nr), t(v.mieter_status)].filter(Boolean).join(' · ')}`}</span>
              </li>
            ))}
          </ul>
        </section>
      ) : null}
      {brennaDown || hasBrennaData(ctx) ? (
        <section>
          <h3>{D.brenna.title}</h3>
          {brennaDown ? (
            <p>{D.brenna.unavailable}</p>
          ) : (
            <>
              {(bc?.auftraggeber?.length ?? 0) > 0 ? (
                <div>{`${D.brenna.clients}: ${(bc?.auftraggeber ?? []).map((a) => t(a.anzeige_name)).filter(Boolean).join(', ')}`}</div>
              ) : null}
              {(bc?.auftraege?.length ?? 0) > 0 || (bc?.auftraege_gesamt ?? 0) > 0 ? (
                <>
                  <div>{`${D.brenna.orders} ${D.brenna.ordersTotal(bc?.auftraege_gesamt ?? bc?.auftraege?.length ?? 0)}`}</div>
                  <ul class="dossier-list">
                    {(bc?.auftraege ?? []).map((a, i) => (
                      <li key={i}>
                        {t(a.titel) || D.brenna.orderFallback(t(a.auftrag_nr) || t(a.id))}
                        <span class="dossier-meta">{` ${[t(a.auftrag_nr), t(a.typ), t(a.status)].filter(Boolean).join(' · ')}`}</span>
                      </li>
                    ))}
                  </ul>
                </>
              ) : null}
              <ul class="dossier-list">
                {(bc?.objekte ?? []).map((o, i) => (
                  <li key={`o${i}`}>
                    {t(o.bezeichnung) || D.brenna.objectFallback}
                    <span class="dossier-meta">{` ${objectAddress(o)}`}</span>
                  </li>
                ))}
                {(bc?.projekte ?? []).map((p, i) => (
                  <li key={`p${i}`}>
                    {t(p.name) || D.brenna.projectFallback}
                    <span class="dossier-meta">{` ${t(p.status)}`}</span>
                  </li>
                ))}
              </ul>
              {(bc?.offene_aufgaben?.length ?? 0) > 0 ? <div>{`${D.brenna.openTasks}: ${bc?.offene_aufgaben?.length ?? 0}`}</div> : null}
            </>
          )}
        </section>
      ) : null}
      {erp?.available !== true || customers.length > 0 ? (
        <section>
          <h3>{D.erp.title}</h3>
          {erp?.available !== true ? (
            <p>{D.erp.unavailable}</p>
          ) : (
            <ul class="dossier-list">
              {customers.map((c, i) => (
                <li key={i}>
                  {customerName(c)}
                  <span class="dossier-meta">{` ${customerMeta(c)}`}</span>
                </li>
              ))}
            </ul>
          )}
        </section>
      ) : null}
      <section>
        <h3>{D.calls.title}</h3>
        {calls.length > 0 ? (
          <ul class="dossier-list">
            {calls.map((c, i) => (
              <CallRow key={c.id ?? i} call={c} />
            ))}
          </ul>
        ) : (
          <p>{D.calls.none}</p>
        )}
      </section>
      {notes.length > 0 ? (
        <section>
          <h3>{D.note}</h3>
          {notes.map((n, i) => (
            <p key={i}>{n}</p>
          ))}
        </section>
      ) : null}
    </>
  );
}

export function CallerDossierDrawer({ phone, name, onClose, load = loadCallerContext }: CallerDossierDrawerProps) {
  const [ctx, setCtx] = useState<CallerContext | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  const [generation, setGeneration] = useState(0);

  const fetchIt = useCallback(
    (force: boolean) => {
      let gone = false;
      setLoading(true);
      setError(null);
      load(phone, force).then(
        (c) => {
          if (gone) return;
          setCtx(c);
          setLoading(false);
        },
        (e: unknown) => {
          if (gone) return;
          setError(contextError(e));
          setLoading(false);
        },
      );
      return () => {
        gone = true;
      };
    },
    [phone, load],
  );
  useEffect(() => fetchIt(generation > 0), [fetchIt, generation]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  const head = dossierHead(ctx, { name, number: phone });
  return (
    <div class="overlay" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div class="dialog dossier" role="dialog" aria-modal="true" aria-label={D.title}>
        <div class="dossier-tools">
          <button type="button" onClick={() => setGeneration((g) => g + 1)}>
            {D.reload}
          </button>
          <button type="button" onClick={onClose}>
            {D.close}
          </button>
        </div>
        <div class="dossier-head">
          <Avatar initials={head.initials} name={head.name} />
          <h2 class="dossier-name">{head.name}</h2>
          {head.sub ? <span class="dossier-sub">{head.sub}</span> : null}
          {head.chips.length > 0 ? (
            <span class="chips">
              {head.chips.map((c) => (
                <span key={c.text} class={`chip${c.brenna ? ' chip-brenna' : ''}`}>
                  {c.text}
                </span>
              ))}
            </span>
          ) : null}
        </div>
        {loading && !ctx ? <p>{D.loading}</p> : null}
        {error ? (
          <p class="dossier-error" role="alert">
            {error}
          </p>
        ) : null}
        {ctx ? <Sections ctx={ctx} /> : null}
      </div>
    </div>
  );
}
