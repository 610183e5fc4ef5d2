// Quillary's bundled front end. Shows the posts of feed.json (or of feed.js, its copy for pages
// opened from disk) as a grid, hands every shown post to the application as a media record
// through the "addImage" channel, and asks for prints through "printImage".
(function () {
  "use strict";

  var FEED_FILE = "feed.json";
  var STATUS_SECONDS = 5;

  // ---------------------------------------------------------------------------------------------
  // Channels to the application

  // The application provides window.webkit.messageHandlers.<channel>.postMessage(body). In a plain
  // browser there is no such object: posting then does nothing and says so on the console.
  function channel(name) {
    var webkit = window.webkit;
    var handlers = webkit && webkit.messageHandlers;
    var handler = handlers && handlers[name];
    return handler && typeof handler.postMessage === "function" ? handler : null;
  }

  var plainConsole = {
    log: console.log.bind(console),
    info: console.info.bind(console),
    warn: console.warn.bind(console),
    error: console.error.bind(console)
  };

  function post(name, body) {
    var handler = channel(name);
    if (!handler) {
      plainConsole.log("Quillary is not connected; not sent on \"" + name + "\"");
      return false;
    }
    try {
      handler.postMessage(body);
      return true;
    } catch (error) {
      plainConsole.error("Can't post on \"" + name + "\": " + error);
      return false;
    }
  }

  // ---------------------------------------------------------------------------------------------
  // Console lines go to the application's log through "logger"

  function describe(value) {
    if (typeof value === "string") {
      return value;
    }
    if (value instanceof Error) {
      return value.stack || String(value);
    }
    try {
      var json = JSON.stringify(value);
      return json === undefined ? String(value) : json;
    } catch (error) {
      return String(value);
    }
  }

  ["log", "info", "warn", "error"].forEach(function (level) {
    console[level] = function () {
      plainConsole[level].apply(console, arguments);
      var text = Array.prototype.map.call(arguments, describe).join(" ");
      if (channel("logger")) {
        post("logger", level === "log" || level === "info" ? text : level + ": " + text);
      }
    };
  });

  window.addEventListener("error", function (event) {
    console.error(event.message + " (" + event.filename + ":" + event.lineno + ")");
  });
  window.addEventListener("unhandledrejection", function (event) {
    console.error("Unhandled promise rejection: " + describe(event.reason));
  });

  // ---------------------------------------------------------------------------------------------
  // Full screen: the application toggles its window and then calls window.app back

  var fullscreenToggle = document.getElementById("fullscreen-toggle");
  var isFullscreen = false;

  function showFullscreen(on) {
    isFullscreen = on;
    fullscreenToggle.setAttribute("aria-pressed", on ? "true" : "false");
    fullscreenToggle.querySelector(".label").textContent = on ? "Exit full screen" : "Full screen";
  }

  window.app = window.app || {};
  window.app.postEnterFullscreen = function () {
    showFullscreen(true);
  };
  window.app.postExitFullscreen = function () {
    showFullscreen(false);
  };

  fullscreenToggle.addEventListener("click", function () {
    if (post(isFullscreen ? "exitFullscreen" : "enterFullscreen", "")) {
      return;
    }
    // In a plain browser the page itself goes full screen.
    var root = document.documentElement;
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (root.requestFullscreen) {
      root.requestFullscreen().catch(function (error) {
        console.warn("Full screen refused: " + error);
      });
    }
  });
  document.addEventListener("fullscreenchange", function () {
    if (!channel("enterFullscreen")) {
      showFullscreen(Boolean(document.fullscreenElement));
    }
  });

  document.getElementById("reload-button").addEventListener("click", function () {
    window.location.reload();
  });

  // ---------------------------------------------------------------------------------------------
  // Status line

  var statusLine = document.getElementById("status-line");
  var statusTimer = null;

  function showStatus(text, detail, warning) {
    statusLine.querySelector(".status-text").textContent = text;
    statusLine.querySelector(".status-detail").textContent = detail || "";
    statusLine.classList.toggle("warning", Boolean(warning));
    statusLine.hidden = false;
    clearTimeout(statusTimer);
    statusTimer = setTimeout(function () {
      statusLine.hidden = true;
    }, STATUS_SECONDS * 1000);
  }

  // ---------------------------------------------------------------------------------------------
  // The feed

  function readFeedJson() {
    return new Promise(function (resolve, reject) {
      var request = new XMLHttpRequest();
      request.open("GET", FEED_FILE);
      request.overrideMimeType("application/json");
      request.onload = function () {
        // file:// answers with status 0.
        if (request.status !== 200 && !(request.status === 0 && request.responseText)) {
          reject(new Error("status " + request.status));
          return;
        }
        try {
          resolve(JSON.parse(request.responseText));
        } catch (error) {
          reject(error);
        }
      };
      request.onerror = function () {
        reject(new Error("can't be read from here"));
      };
      try {
        request.send();
      } catch (error) {
        reject(error);
      }
    });
  }

  function loadFeed() {
    return readFeedJson().then(
      function (feed) {
        return { feed: feed, source: FEED_FILE };
      },
      function (error) {
        if (window.QUILLARY_FEED) {
          return { feed: window.QUILLARY_FEED, source: "feed.js" };
        }
        throw new Error(FEED_FILE + ": " + error.message);
      }
    );
  }

  function isObject(value) {
    return value !== null && typeof value === "object" && !Array.isArray(value);
  }

  // Photo addresses in the feed may be relative to this page; the application needs them whole.
  function absoluteUrl(url) {
    try {
      return new URL(url, document.baseURI).href;
    } catch (error) {
      return url;
    }
  }

  // A copy of one feed entry as the application takes it, or null when it can't be one.
  function mediaRecord(entry) {
    if (!isObject(entry) || (typeof entry.id !== "string" && typeof entry.id !== "number")) {
      return null;
    }
    var record = JSON.parse(JSON.stringify(entry));
    record.id = String(record.id);
    if (record.id === "") {
      return null;
    }
    if (isObject(record.images)) {
      Object.keys(record.images).forEach(function (size) {
        var image = record.images[size];
        if (isObject(image) && typeof image.url === "string") {
          image.url = absoluteUrl(image.url);
        }
      });
    }
    if (isObject(record.user) && typeof record.user.profile_picture === "string") {
      record.user.profile_picture = absoluteUrl(record.user.profile_picture);
    }
    return record;
  }

  function photoUrl(record) {
    var images = isObject(record.images) ? record.images : {};
    var standard = images.standard_resolution;
    return isObject(standard) && typeof standard.url === "string" ? standard.url : "";
  }

  function userName(record) {
    return isObject(record.user) && typeof record.user.username === "string"
      ? record.user.username
      : "";
  }

  function postDate(record) {
    var value = record.created_time;
    if (record.source === "twitter") {
      var parsed = Date.parse(value);
      return isNaN(parsed) ? null : new Date(parsed);
    }
    var seconds = parseFloat(value);
    var date = isFinite(seconds) ? new Date(seconds * 1000) : null;
    // A time outside what a Date can hold gives an invalid Date; show no date for it.
    return date && !isNaN(date.getTime()) ? date : null;
  }

  function formatDate(date) {
    return date.toLocaleString(undefined, {
      weekday: "short",
      day: "numeric",
      month: "short",
      hour: "2-digit",
      minute: "2-digit"
    });
  }

  // ---------------------------------------------------------------------------------------------
  // Cards

  var grid = document.getElementById("grid");
  var cardTemplate = document.getElementById("card-template");
  var printCounts = {};

  function hideWhenMissing(image) {
    image.addEventListener("error", function () {
      image.classList.add("missing");
    });
  }

  function requestPrint(record, card) {
    var name = userName(record);
    var who = name ? "@" + name : record.id;
    if (!post("printImage", record.id)) {
      showStatus("Not connected to Quillary", "Open this page in Quillary to print.", true);
      return;
    }
    console.log("Print requested for " + record.id + " (" + who + ")");
    printCounts[record.id] = (printCounts[record.id] || 0) + 1;
    var badge = card.querySelector(".printed-badge");
    badge.textContent =
      printCounts[record.id] === 1 ? "Printed" : "Printed \u00d7" + printCounts[record.id];
    badge.hidden = false;
    showStatus("Sent to the printer", who);
  }

  function makeCard(record) {
    var card = cardTemplate.content.firstElementChild.cloneNode(true);
    card.dataset.id = record.id;

    var photo = card.querySelector(".photo");
    hideWhenMissing(photo);
    photo.src = photoUrl(record);

    var name = userName(record);
    var caption = isObject(record.caption) && typeof record.caption.text === "string"
      ? record.caption.text
      : "";
    photo.alt = caption || (name ? "Photo by @" + name : "Photo");

    var avatar = card.querySelector(".avatar");
    hideWhenMissing(avatar);
    if (isObject(record.user) && typeof record.user.profile_picture === "string") {
      avatar.src = record.user.profile_picture;
    } else {
      avatar.classList.add("missing");
    }

    card.querySelector(".username").textContent = name ? "@" + name : "";
    var date = postDate(record);
    var time = card.querySelector(".date");
    if (date) {
      time.textContent = formatDate(date);
      time.dateTime = date.toISOString();
    }
    card.querySelector(".caption").textContent = caption;

    var button = card.querySelector(".print-button");
    button.setAttribute("aria-label", name ? "Print the post of @" + name : "Print this post");
    button.addEventListener("click", function () {
      requestPrint(record, card);
    });
    return card;
  }

  function show(feed, source) {
    var entries = Array.isArray(feed) ? feed : isObject(feed) && Array.isArray(feed.posts) ? feed.posts : [];
    if (isObject(feed)) {
      if (typeof feed.title === "string" && feed.title) {
        document.getElementById("feed-title").textContent = feed.title;
        document.title = feed.title + " \u2013 Quillary";
      }
      if (typeof feed.subtitle === "string") {
        document.getElementById("feed-subtitle").textContent = feed.subtitle;
      }
    }

    var seen = {};
    var records = [];
    entries.forEach(function (entry, index) {
      var record = mediaRecord(entry);
      if (!record) {
        console.warn("Feed entry " + index + " has no id; not shown");
      } else if (seen[record.id]) {
        console.warn("Feed entry " + index + " repeats the id " + record.id + "; not shown");
      } else {
        seen[record.id] = true;
        records.push(record);
      }
    });

    var fragment = document.createDocumentFragment();
    records.forEach(function (record) {
      fragment.appendChild(makeCard(record));
    });
    grid.appendChild(fragment);
    document.getElementById("post-count").textContent =
      records.length === 1 ? "1 post" : records.length + " posts";
    document.getElementById("empty-state").hidden = records.length > 0;

    console.log("Showing " + records.length + " posts from " + source);
    records.forEach(function (record) {
      post("addImage", JSON.stringify(record));
    });
  }

  loadFeed().then(
    function (loaded) {
      show(loaded.feed, loaded.source);
    },
    function (error) {
      document.getElementById("empty-state").hidden = false;
      console.error("Can't load the feed: " + error.message);
    }
  );
})();
