// The data sheet's fields in edit and create mode. Every change goes through
// the sheet's model, which keeps the display name in step with the names.
import { ADDRESS_LABELS, CATEGORIES, EMAIL_LABELS, PHONE_LABELS, labelOptions, type LabelOption } from '../labels';
import type { ContactForm, FormTextField } from './contact-form';
import type { ContactSheetModel } from './contact-sheet-model';
import { SHEET_TEXTS as T } from './texts';

function Select({ label, value, options, onChange }: { label: string; value: string; options: readonly LabelOption[]; onChange(v: string): void }) {
  return (
    <select aria-label={label} value={value} onChange={(e) => onChange(e.currentTarget.value)}>
      {labelOptions(options, value).map((o) => (
        <option key={o.id} value={o.id}>
          {o.text}
        </option>
      ))}
    </select>
  );
}

function Field({
  label,
  field,
  form,
  model,
  type = 'text',
  hint,
  max,
}: {
  label: string;
  field: FormTextField;
  form: ContactForm;
  model: ContactSheetModel;
  type?: string;
  hint?: string;
  max?: string;
}) {
  return (
    <label class="sheet-field">
      <span>{label}</span>
      <input type={type} max={max} value={form[field]} onInput={(e) => model.setField(field, e.currentTarget.value)} />
      {hint ? <small class="sheet-hint">{hint}</small> : null}
    </label>
  );
}

export function SheetForm({ form, model }: { form: ContactForm; model: ContactSheetModel }) {
  return (
    <div class="sheet-form">
      <div class="sheet-form-grid">
        <label class="sheet-field">
          <span>{T.kind}</span>
          <select value={form.contact_type} onChange={(e) => model.setType(e.currentTarget.value)}>
            <option value="person">{T.kindPerson}</option>
            <option value="organization">{T.kindOrganization}</option>
          </select>
        </label>
        <label class="sheet-field">
          <span>{T.category}</span>
          <Select label={T.category} value={form.relationship_type} options={CATEGORIES} onChange={(v) => model.setCategory(v)} />
        </label>
        <Field label={T.firstName} field="first_name" form={form} model={model} />
        <Field label={T.lastName} field="last_name" form={form} model={model} />
        <Field label={T.company} field="organization_name" form={form} model={model} />
        <Field label={T.position} field="job_title" form={form} model={model} />
        <Field label={T.birthday} field="birthday" form={form} model={model} type="date" max="2100-12-31" hint={T.birthdayHint} />
        <Field label={T.displayName} field="display_name" form={form} model={model} hint={T.displayNameHint} />
        <Field label={T.website} field="website" form={form} model={model} />
      </div>

      <fieldset class="sheet-rows">
        <legend>{T.phones}</legend>
        {form.phones.map((p, i) => (
          <div key={i} class="sheet-list-row">
            <Select label={T.label} value={p.label} options={PHONE_LABELS} onChange={(label) => model.setPhone(i, { label })} />
            <input type="tel" aria-label={T.number} value={p.value} onInput={(e) => model.setPhone(i, { value: e.currentTarget.value })} />
            <button type="button" class="sheet-link" onClick={() => model.removeRow('phones', i)}>
              {T.remove}
            </button>
          </div>
        ))}
        <button type="button" class="sheet-link" onClick={() => model.addPhone(PHONE_LABELS[0]!.id)}>
          {T.addPhone}
        </button>
      </fieldset>

      <fieldset class="sheet-rows">
        <legend>{T.emails}</legend>
        {form.emails.map((m, i) => (
          <div key={i} class="sheet-list-row">
            <Select label={T.label} value={m.label} options={EMAIL_LABELS} onChange={(label) => model.setEmail(i, { label })} />
            <input type="email" aria-label={T.email} value={m.value} onInput={(e) => model.setEmail(i, { value: e.currentTarget.value })} />
            <button type="button" class="sheet-link" onClick={() => model.removeRow('emails', i)}>
              {T.remove}
            </button>
          </div>
        ))}
        <button type="button" class="sheet-link" onClick={() => model.addEmail(EMAIL_LABELS[0]!.id)}>
          {T.addEmail}
        </button>
      </fieldset>

      <fieldset class="sheet-rows">
        <legend>{T.addresses}</legend>
        {form.addresses.map((a, i) => (
          <div key={i} class="sheet-list-row sheet-address">
            <Select label={T.label} value={a.label} options={ADDRESS_LABELS} onChange={(label) => model.setAddress(i, { label })} />
            <input aria-label={T.street} placeholder={T.street} value={a.street} onInput={(e) => model.setAddress(i, { street: e.currentTarget.value })} />
            <input aria-label={T.zip} placeholder={T.zip} value={a.zip} onInput={(e) => model.setAddress(i, { zip: e.currentTarget.value })} />
            <input aria-label={T.city} placeholder={T.city} value={a.city} onInput={(e) => model.setAddress(i, { city: e.currentTarget.value })} />
            <input aria-label={T.country} placeholder={T.country} value={a.country} onInput={(e) => model.setAddress(i, { country: e.currentTarget.value })} />
            <button type="button" class="sheet-link" onClick={() => model.removeRow('addresses', i)}>
              {T.remove}
            </button>
          </div>
        ))}
        <button type="button" class="sheet-link" onClick={() => model.addAddress()}>
          {T.addAddress}
        </button>
      </fieldset>

      <label class="sheet-field">
        <span>{T.notes}</span>
        <textarea rows={4} placeholder={T.notesPlaceholder} value={form.notes} onInput={(e) => model.setField('notes', e.currentTarget.value)} />
      </label>
    </div>
  );
}
