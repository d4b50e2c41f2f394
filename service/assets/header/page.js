/* Chatvane page script: the small $ helper the rows call on hover, the picture gallery
   behind a.pirobox_gall and the voice player behind audio[controls^="audioplayer_"].
   Self-contained: nothing is loaded from anywhere. */
(function () {
  'use strict';

  function each(list, fn) { for (var i = 0; i < list.length; i++) fn(list[i], i); }

  function Nodes(list) { this.list = list; }
  Nodes.prototype.addClass = function (name) {
    each(this.list, function (node) { if (node.classList) node.classList.add(name); });
    return this;
  };
  Nodes.prototype.removeClass = function (name) {
    each(this.list, function (node) { if (node.classList) node.classList.remove(name); });
    return this;
  };
  Nodes.prototype.toggleClass = function (name) {
    each(this.list, function (node) { if (node.classList) node.classList.toggle(name); });
    return this;
  };

  function onReady(fn) {
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', fn);
    else fn();
  }

  // $(element), $('selector') or $(function) for "when the page is read".
  window.$ = function (what) {
    if (typeof what === 'function') { onReady(what); return undefined; }
    if (typeof what === 'string') return new Nodes(document.querySelectorAll(what));
    return new Nodes(what ? [what] : []);
  };

  function make(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  // The page title is filled into <title> only; the heading repeats it.
  function showTitle() {
    var heading = document.getElementById('cv-title');
    if (!heading) return;
    heading.textContent = document.title;
    heading.hidden = false;
  }

  /* ---------------- picture gallery ---------------- */
  function gallery() {
    var links = [];
    var box = null, picture, counter, index = 0;

    function missing(link) {
      link.classList.add('cv-missing');
      link.setAttribute('title', '图片未能导出');
      var at = links.indexOf(link);
      if (at >= 0) links.splice(at, 1);
    }

    function show(at) {
      if (!links.length) { close(); return; }
      index = (at + links.length) % links.length;
      picture.src = links[index].getAttribute('href');
      counter.textContent = (index + 1) + ' / ' + links.length;
      box.classList.toggle('cv-single', links.length < 2);
    }

    function close() {
      if (!box) return;
      box.classList.remove('cv-open');
      document.removeEventListener('keydown', onKey);
    }

    function onKey(event) {
      if (event.key === 'Escape') close();
      else if (event.key === 'ArrowLeft') show(index - 1);
      else if (event.key === 'ArrowRight' || event.key === ' ') show(index + 1);
      else return;
      event.preventDefault();
    }

    function build() {
      box = make('div', 'cv-lightbox');
      box.setAttribute('role', 'dialog');
      box.setAttribute('aria-modal', 'true');
      picture = make('img', 'cv-lb-picture');
      picture.alt = '';
      counter = make('div', 'cv-lb-counter');
      var prev = make('button', 'cv-lb-prev', '\u2039');
      var next = make('button', 'cv-lb-next', '\u203a');
      var shut = make('button', 'cv-lb-close', '\u00d7');
      prev.title = '上一张 (←)';
      next.title = '下一张 (→)';
      shut.title = '关闭 (Esc)';
      prev.addEventListener('click', function (e) { e.stopPropagation(); show(index - 1); });
      next.addEventListener('click', function (e) { e.stopPropagation(); show(index + 1); });
      shut.addEventListener('click', close);
      picture.addEventListener('click', function (e) { e.stopPropagation(); show(index + 1); });
      box.addEventListener('click', close);
      box.appendChild(picture);
      box.appendChild(prev);
      box.appendChild(next);
      box.appendChild(shut);
      box.appendChild(counter);
      document.body.appendChild(box);
    }

    function open(link) {
      var at = links.indexOf(link);
      if (at < 0) return;
      if (!box) build();
      box.classList.add('cv-open');
      document.addEventListener('keydown', onKey);
      show(at);
    }

    each(document.querySelectorAll('a.pirobox_gall[rel="gallery"]'), function (link) {
      links.push(link);
      link.addEventListener('click', function (event) {
        event.preventDefault();
        open(link);
      });
      var thumb = link.querySelector('img');
      if (!link.getAttribute('href') || !thumb || !thumb.getAttribute('src')) { missing(link); return; }
      if (thumb.complete && thumb.naturalWidth === 0) { missing(link); return; }
      thumb.addEventListener('error', function () { missing(link); });
    });
  }

  /* ---------------- voice player ---------------- */
  function clock(seconds) {
    if (!isFinite(seconds) || seconds < 0) seconds = 0;
    var s = Math.round(seconds);
    return Math.floor(s / 60) + ':' + ('0' + (s % 60)).slice(-2);
  }

  function players() {
    var all = [];
    each(document.querySelectorAll('audio[controls^="audioplayer_"]'), function (audio) {
      var player = make('span', 'cv-player');
      var button = make('button', 'cv-play');
      var bar = make('span', 'cv-bar');
      var fill = make('span', 'cv-fill');
      var time = make('span', 'cv-time', '0:00');
      button.type = 'button';
      button.title = '播放';
      bar.appendChild(fill);
      player.appendChild(button);
      player.appendChild(bar);
      player.appendChild(time);
      audio.parentNode.insertBefore(player, audio.nextSibling);
      audio.controls = false;
      audio.preload = 'metadata';
      all.push(audio);

      function broken() {
        player.classList.add('cv-broken');
        button.disabled = true;
        time.textContent = '语音未能导出';
        var code = audio.getAttribute('src') || '';
        if (/^Faid\d+\.zh$/.test(code)) player.title = code;
      }
      function paint() {
        var length = audio.duration;
        fill.style.width = (isFinite(length) && length > 0 ? 100 * audio.currentTime / length : 0) + '%';
        time.textContent = audio.paused && audio.currentTime === 0
          ? clock(length) : clock(audio.currentTime) + ' / ' + clock(length);
      }

      if (!/\.wav$/i.test(audio.getAttribute('src') || '')) { broken(); return; }
      audio.addEventListener('error', broken);
      audio.addEventListener('loadedmetadata', paint);
      audio.addEventListener('timeupdate', paint);
      audio.addEventListener('play', function () { player.classList.add('cv-playing'); button.title = '暂停'; });
      audio.addEventListener('pause', function () { player.classList.remove('cv-playing'); button.title = '播放'; });
      audio.addEventListener('ended', function () { audio.currentTime = 0; paint(); });
      button.addEventListener('click', function () {
        if (!audio.paused) { audio.pause(); return; }
        each(all, function (other) { if (other !== audio) other.pause(); });
        var started = audio.play();
        if (started && started.catch)
          started.catch(function (e) { if (e && e.name === 'NotSupportedError') broken(); });
      });
      // A clip may have loaded (or failed) while the page was still being parsed.
      if (audio.error) broken();
      else if (audio.readyState >= 1) paint();
      bar.addEventListener('click', function (event) {
        var box = bar.getBoundingClientRect();
        if (isFinite(audio.duration) && box.width > 0)
          audio.currentTime = audio.duration * Math.min(1, Math.max(0, (event.clientX - box.left) / box.width));
      });
    });
  }

  onReady(function () {
    showTitle();
    gallery();
    players();
  });
})();
