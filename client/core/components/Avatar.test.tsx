import { fireEvent, render } from '@testing-library/preact';
import { describe, expect, it } from 'vitest';
import { Avatar } from './Avatar';

describe('Avatar', () => {
  it('shows the initials on the colour of the key', () => {
    const { container } = render(<Avatar name="Jonas Krämer" colourKey={9} />);
    const el = container.querySelector('.avatar')!;
    expect(el.textContent).toBe('JK');
    expect(el.className).toContain('bg-green');
  });

  it('falls back from a broken photo to the initials', () => {
    const { container } = render(<Avatar name="Ute" colourKey={2} photo="/broken.jpg" />);
    const img = container.querySelector('img')!;
    expect(img.getAttribute('src')).toBe('/broken.jpg');
    fireEvent.error(img);
    expect(container.querySelector('img')).toBeNull();
    expect(container.querySelector('.avatar')!.textContent).toBe('UT');
  });

  it.each([
    ['no name', { name: '' }],
    ['"?" as initials', { initials: '?', bg: 'bg-blue' }],
    ['empty initials', { initials: '', bg: 'bg-blue' }],
  ])('shows the person symbol on grey for %s', (_, props) => {
    const { container } = render(<Avatar {...props} />);
    const el = container.querySelector('.avatar')!;
    expect(el.className).toContain('bg-gray');
    expect(el.className).not.toContain('bg-blue');
    expect(el.querySelector('svg')).not.toBeNull();
  });

  it('takes initials and colour handed in as they are', () => {
    const { container } = render(<Avatar initials="·" bg="bg-blue" size={24} />);
    const el = container.querySelector<HTMLElement>('.avatar')!;
    expect(el.textContent).toBe('·');
    expect(el.className).toContain('bg-blue');
    expect(el.style.width).toBe('24px');
  });
});
