// The page's edits on their way to /api/set: one at a time, in order. A gesture (a dragged slider)
// sends its values as not final and its last one as final, and the server makes them one undo step.
// While an edit is on its way, a newer value for the same key replaces a waiting one of the same
// gesture, so a drag sends only its latest position; a waiting final value is never replaced, since
// it ends a gesture whose undo step must stay its own.
'use strict';

const EditQueue = (() => {
  class EditQueue {
    // What the page does with the answers:
    //   answered(entry, answer): the server took the value ({warnings, version}).
    //   refused(entry, err): it refused it (400, with set's message); awaited before the next edit.
    //   failed(err): the edit did not get through (the server unreachable or failing).
    //   caughtUp(): awaited after an edit when no other waits.
    //   idle(): the last edit is answered and nothing waits.
    constructor({ answered, refused, failed, caughtUp, idle }) {
      this.hooks = { answered, refused, failed, caughtUp, idle };
      this.waiting = []; // {entry, value, final}, in the order they go
      this.sending = false;
      this.added = 0; // edits added since the page opened: a change tells that one came meanwhile
    }

    // final: false for the values a gesture passes through; anything else ends one.
    add(entry, value, final) {
      this.added += 1;
      const edit = { entry, value, final: final !== false };
      const same = this.waiting.findIndex((w) => w.entry.key === entry.key && !w.final);
      // Taken out and put last, so that the key moves behind the others.
      if (same >= 0) this.waiting.splice(same, 1);
      this.waiting.push(edit);
      if (!this.sending) this.sendAll();
    }

    async sendAll() {
      this.sending = true;
      while (this.waiting.length > 0) {
        const { entry, value, final } = this.waiting.shift();
        try {
          this.hooks.answered(entry, await Api.set(entry.key, value, final));
        } catch (err) {
          if (err.status === 400) {
            await this.hooks.refused(entry, err);
            continue;
          }
          this.hooks.failed(err);
        }
        if (this.waiting.length === 0) await this.hooks.caughtUp();
      }
      this.sending = false;
      this.hooks.idle();
    }
  }

  return { EditQueue };
})();
