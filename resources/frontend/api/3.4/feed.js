// Written by update-feed.sh from feed.json; edit feed.json and run update-feed.sh again.
window.QUILLARY_FEED = {
  "title": "Summer Party",
  "subtitle": "#quillaryparty",
  "posts": [
    {
      "id": "quillary-sample-12",
      "type": "image",
      "created_time": "1718481600",
      "link": "https://www.example.com/p/quillary-sample-12/",
      "images": {
        "standard_resolution": {
          "url": "photos/friends-selfie.jpg",
          "width": 1080,
          "height": 1080
        }
      },
      "caption": {
        "text": "Best night with my favourite person #quillaryparty"
      },
      "user": {
        "username": "nora.dances",
        "full_name": "Nora Lindqvist",
        "profile_picture": "profiles/nora.dances.jpg"
      },
      "likes": {
        "count": 12
      },
      "tags": [
        "quillaryparty"
      ]
    },
    {
      "id": "quillary-sample-11",
      "type": "image",
      "created_time": "1718480363",
      "link": "https://www.example.com/p/quillary-sample-11/",
      "images": {
        "standard_resolution": {
          "url": "photos/fireworks.jpg",
          "width": 1080,
          "height": 1080
        }
      },
      "caption": {
        "text": "Fireworks over the harbour. Worth staying up for! #quillaryparty"
      },
      "user": {
        "username": "ollie.k",
        "full_name": "Ollie Kaplan",
        "profile_picture": "profiles/ollie.k.jpg"
      },
      "likes": {
        "count": 49
      },
      "tags": [
        "quillaryparty"
      ]
    },
    {
      "id": "quillary-sample-10",
      "type": "image",
      "created_time": "1718479126",
      "link": "https://www.example.com/p/quillary-sample-10/",
      "images": {
        "standard_resolution": {
          "url": "photos/disco-ball.jpg",
          "width": 1080,
          "height": 1080
        }
      },
      "caption": {
        "text": "The disco ball is back and so are we #quillaryparty"
      },
      "user": {
        "username": "jonas_beats",
        "full_name": "Jonas Becker",
        "profile_picture": "profiles/jonas_beats.jpg"
      },
      "likes": {
        "count": 86
      },
      "tags": [
        "quillaryparty"
      ]
    },
    {
      "id": "quillary-sample-09",
      "type": "image",
      "created_time": "1718477889",
      "link": "https://www.example.com/p/quillary-sample-09/",
      "images": {
        "standard_resolution": {
          "url": "photos/birthday-cake.jpg",
          "width": 1080,
          "height": 1080
        }
      },
      "caption": {
        "text": "Grandma's 80th! Eighty years young and still the first one on the dance floor. #quillaryparty"
      },
      "user": {
        "username": "thelinfamily",
        "full_name": "The Lin Family",
        "profile_picture": "profiles/thelinfamily.jpg"
      },
      "likes": {
        "count": 123
      },
      "tags": [
        "quillaryparty"
      ]
    },
    {
      "id": "quillary-sample-08",
      "type": "image",
      "created_time": "1718476952",
      "link": "https://www.example.com/p/quillary-sample-08/",
      "images": {
        "standard_resolution": {
          "url": "photos/golden-portrait.jpg",
          "width": 1080,
          "height": 1080
        }
      },
      "caption": {
        "text": "Golden hour, party hat on. #quillaryparty"
      },
      "user": {
        "username": "maya.lens",
        "full_name": "Maya Ortega",
        "profile_picture": "profiles/maya.lens.jpg"
      },
      "likes": {
        "count": 160
      },
      "tags": [
        "quillaryparty"
      ]
    },
    {
      "id": "quillary-sample-07",
      "type": "image",
      "created_time": "1718475715",
      "link": "https://www.example.com/p/quillary-sample-07/",
      "images": {
        "standard_resolution": {
          "url": "photos/concert-stage.jpg",
          "width": 1080,
          "height": 1080
        }
      },
      "caption": {
        "text": "Front row for the headliner. Lights were unreal! #quillaryparty"
      },
      "user": {
        "username": "jonas_beats",
        "full_name": "Jonas Becker",
        "profile_picture": "profiles/jonas_beats.jpg"
      },
      "likes": {
        "count": 17
      },
      "tags": [
        "quillaryparty"
      ]
    },
    {
      "id": "quillary-sample-06",
      "type": "image",
      "created_time": "1718474478",
      "link": "https://www.example.com/p/quillary-sample-06/",
      "images": {
        "standard_resolution": {
          "url": "photos/confetti-dance.jpg",
          "width": 1080,
          "height": 1080
        }
      },
      "caption": {
        "text": "Confetti cannon at the countdown! #quillaryparty"
      },
      "user": {
        "username": "nora.dances",
        "full_name": "Nora Lindqvist",
        "profile_picture": "profiles/nora.dances.jpg"
      },
      "likes": {
        "count": 54
      },
      "tags": [
        "quillaryparty"
      ]
    },
    {
      "id": "quillary-sample-05",
      "type": "image",
      "created_time": "1718473541",
      "link": "https://www.example.com/p/quillary-sample-05/",
      "images": {
        "standard_resolution": {
          "url": "photos/abstract-shapes.jpg",
          "width": 1080,
          "height": 1080
        }
      },
      "caption": {
        "text": "Painted a little something for the gallery wall today. #quillaryparty"
      },
      "user": {
        "username": "priya.paints",
        "full_name": "Priya Raman",
        "profile_picture": "profiles/priya.paints.jpg"
      },
      "likes": {
        "count": 91
      },
      "tags": [
        "quillaryparty"
      ]
    },
    {
      "id": "quillary-sample-04",
      "type": "image",
      "created_time": "1718472304",
      "link": "https://www.example.com/p/quillary-sample-04/",
      "images": {
        "standard_resolution": {
          "url": "photos/city-lights.jpg",
          "width": 1080,
          "height": 1080
        }
      },
      "caption": {
        "text": "City lights from the rooftop terrace. #quillaryparty"
      },
      "user": {
        "username": "sam_on_tour",
        "full_name": "Sam Okafor",
        "profile_picture": "profiles/sam_on_tour.jpg"
      },
      "likes": {
        "count": 128
      },
      "tags": [
        "quillaryparty"
      ]
    },
    {
      "id": "quillary-sample-03",
      "type": "image",
      "created_time": "1718471067",
      "link": "https://www.example.com/p/quillary-sample-03/",
      "images": {
        "standard_resolution": {
          "url": "photos/beach-day.jpg",
          "width": 1080,
          "height": 1080
        }
      },
      "caption": {
        "text": "Afternoon at the beach before the party. #quillaryparty"
      },
      "user": {
        "username": "leafy.luca",
        "full_name": "Luca Ferri",
        "profile_picture": "profiles/leafy.luca.jpg"
      },
      "likes": {
        "count": 165
      },
      "tags": [
        "quillaryparty"
      ]
    },
    {
      "id": "quillary-sample-02",
      "type": "image",
      "created_time": "1718470130",
      "link": "https://www.example.com/p/quillary-sample-02/",
      "images": {
        "standard_resolution": {
          "url": "photos/aurora-forest.jpg",
          "width": 1080,
          "height": 1080
        }
      },
      "caption": {
        "text": "Northern lights on the drive in. No filter! #quillaryparty"
      },
      "user": {
        "username": "maya.lens",
        "full_name": "Maya Ortega",
        "profile_picture": "profiles/maya.lens.jpg"
      },
      "likes": {
        "count": 22
      },
      "tags": [
        "quillaryparty"
      ]
    },
    {
      "id": "quillary-sample-01",
      "type": "image",
      "created_time": "1718468893",
      "link": "https://www.example.com/p/quillary-sample-01/",
      "images": {
        "standard_resolution": {
          "url": "photos/lakeside-sunset.jpg",
          "width": 1080,
          "height": 1080
        }
      },
      "caption": {
        "text": "Sunset by the lake to start the weekend. #quillaryparty"
      },
      "user": {
        "username": "maya.lens",
        "full_name": "Maya Ortega",
        "profile_picture": "profiles/maya.lens.jpg"
      },
      "likes": {
        "count": 59
      },
      "tags": [
        "quillaryparty"
      ]
    }
  ]
}
;
