// The side panel's switch: in a narrow window (a phone's 390 px, a half screen's 640) the panel
// starts closed and opens over the scene; in a wide one it starts open. The timeline stays
// below either way.
export const NARROW = 760;

export class PanelSwitch {
  constructor(doc, onChange) {
    this.doc = doc;
    this.onChange = onChange;
    const button = doc.createElement('button');
    button.id = 'panel-button';
    button.setAttribute('aria-controls', 'side');
    button.addEventListener('click', () => this.set(!this.open));
    doc.getElementById('timeline').append(button);
    this.button = button;
    window.addEventListener('resize', () => this.fit());
    this.set(window.innerWidth > NARROW);
  }
  // In a narrow window the timeline may take two rows or three: the panel and the debug line
  // stay above it.
  fit() {
    const timeline = this.doc.getElementById('timeline');
    const above = `${Math.ceil(window.innerHeight - timeline.getBoundingClientRect().top + 8)}px`;
    const narrow = window.innerWidth <= NARROW;
    this.doc.getElementById('side').style.bottom = narrow ? above : '';
    this.doc.getElementById('debug-line').style.bottom = narrow ? above : '';
  }
  get open() { return !this.doc.body.classList.contains('panel-closed'); }
  set(open) {
    this.doc.body.classList.toggle('panel-closed', !open);
    this.button.textContent = open ? 'Panel ▸' : '◂ Panel';
    this.button.title = open ? 'Close the side panel' : 'Open the side panel (vessel, events)';
    this.button.setAttribute('aria-expanded', String(open));
    this.fit();
    this.onChange();
  }
}
