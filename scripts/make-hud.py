#!/usr/bin/env python3
"""Generates the match HUD's layout: data/templates/ui/PlayerHUD.json and the templates its
lists instantiate (ItemCell, KillBadge, ScoreRow, TeamRow).

The layout is authored for a 1280 x 720 canvas that keeps its height (matchWidthOrHeight 1),
so a wide phone gets more room at the sides, never smaller text. Elements the touch controls
would cover (data/templates/ui/TouchControls.json: the stick bottom left, the action buttons
bottom right, BAG and MAP top left, VIEW top right) carry a TouchPlacement.

The game only reads the output (committed); run this again after changing it:
  scripts/make-hud.py [--data DIR]
"""

import argparse
import json
import os

# One palette and one spacing scale for every screen.
PANEL = [0.055, 0.078, 0.106, 0.86]     # dark slate panels
PANEL_LIGHT = [0.11, 0.145, 0.19, 0.95]  # cells, rows, buttons
PANEL_EDGE = [0.23, 0.29, 0.36, 1]
SCRIM = [0.02, 0.03, 0.04, 0.72]         # behind full-screen pages
TEXT = [0.95, 0.96, 0.97, 1]
TEXT_DIM = [0.62, 0.67, 0.73, 1]
GOLD = [0.94, 0.76, 0.0, 1]
HEALTH = [0.33, 0.84, 0.49, 1]
ARMOUR = [0.30, 0.64, 1.0, 1]
BOOST = [1.0, 0.68, 0.26, 1]
FOOD = [0.88, 0.62, 0.31, 1]
WATER = [0.31, 0.76, 0.97, 1]
FUEL = [0.96, 0.55, 0.18, 1]
DANGER = [0.93, 0.26, 0.21, 1]
CLEAR = [1, 1, 1, 0]

GAP = 8      # between related elements
MARGIN = 20  # from the screen's edges
CELL = 84    # inventory cell, touch-sized
CELL_GAP = 6


def rect(anchor=(0.5, 0.5), pivot=None, pos=(0, 0), size=(100, 100), anchor_max=None):
    return {"type": "RectTransform", "anchorMin": list(anchor), "anchorMax": list(anchor_max or anchor),
            "pivot": list(pivot or anchor), "anchoredPosition": list(pos), "sizeDelta": list(size)}


def fill(inset=0):
    return {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
            "anchoredPosition": [0, 0], "sizeDelta": [-2 * inset, -2 * inset]}


def image(colour, sprite=None, raycast=False, aspect=False):
    c = {"type": "UiImage", "color": colour, "raycastTarget": raycast}
    if sprite:
        c["sprite"] = sprite
    if aspect:
        c["preserveAspect"] = True
    return c


def text(value, size=16, colour=TEXT, align="MiddleCenter", key=None):
    out = [{"type": "UiText", "text": value, "fontSize": size, "color": colour, "alignment": align, "wrap": False}]
    if key:
        out.append({"type": "Localize", "Key": key})
    return out


def obj(name, components, children=None, active=True):
    o = {"name": name, "components": components}
    if not active:
        o["active"] = False
    if children:
        o["children"] = children
    return o


def touch(anchor, pivot, pos, size, anchor_max=None):
    return {"type": "TouchPlacement", "anchorMin": list(anchor), "anchorMax": list(anchor_max or anchor),
            "pivot": list(pivot), "anchoredPosition": list(pos), "sizeDelta": list(size)}


def label(name, value, r, size=16, colour=TEXT, align="MiddleCenter", key=None, extra=None):
    return obj(name, [r] + text(value, size, colour, align, key) + (extra or []))


def button(name, caption, r, message, argument=None, target="/PlayerHUD", key=None, colour=PANEL_LIGHT, size=18,
           caption_colour=TEXT):
    binding = {"target": target, "message": message}
    if argument is not None:
        binding["argument"] = argument
    return obj(name, [r, image(colour, raycast=True), {"type": "UiButton", "onClick": [binding]}],
               [label("Label", caption, fill(), size, caption_colour, key=key)])


def close_button(page, anchor=(1, 1)):
    return button("Close", "X", rect(anchor, anchor, (-12, -12), (44, 44)), "ClosePanelByName", page, size=20)


def page_frame(name, title_key, title, width, height, children, scrim=True):
    """A page: a scrim over the whole screen and a centred panel with a title bar."""
    panel = obj("Panel", [rect((0.5, 0.5), (0.5, 0.5), (0, 0), (width, height)), image(PANEL, raycast=True)],
                [obj("TitleBar", [rect((0, 1), (0, 1), (0, 0), (width, 56)), image([1, 1, 1, 0.04])],
                     [label("Title", title, rect((0, 0.5), (0, 0.5), (MARGIN, 0), (width - 120, 40)), 24, TEXT,
                            "MiddleLeft", title_key),
                      obj("Accent", [rect((0, 0), (0, 0), (0, 0), (width, 2)), image(GOLD)]),
                      close_button(name)])] + children)
    comps = [fill(), image(SCRIM if scrim else CLEAR, raycast=scrim)]
    return obj(name, comps, [panel], active=False)


def value_bar(name, colour, height, y, show_text=False, anchors=((0, 0), (1, 0)), inset=0):
    """A bar as wide as its parent (between `anchors`), `height` high, its bottom at `y`."""
    children = [obj("Fill", [rect((0, 0.5), (0, 0.5), (0, 0), (100, height)), image(colour)])]
    comp = {"type": "ValueBar", "Bar": "Fill", "BarBG": "."}
    if show_text:
        children.append(label("Value", "100", fill(), max(11, height - 4), [0.05, 0.07, 0.09, 1]))
        comp["ValueText"] = "Value"
    r = {"type": "RectTransform", "anchorMin": list(anchors[0]), "anchorMax": list(anchors[1]), "pivot": [0.5, 0],
         "anchoredPosition": [0, y], "sizeDelta": [-inset, height]}
    return obj(name, [r, image([0, 0, 0, 0.55]), comp], children)


# ---------------------------------------------------------------------------
# Instruments
# ---------------------------------------------------------------------------

def compass():
    width, per_degree = 440, 4.0
    labels = []
    names = {0: "N", 45: "NE", 90: "E", 135: "SE", 180: "S", 225: "SW", 270: "W", 315: "NW"}
    for h in range(-180, 541, 15):
        heading = h % 360
        x = h * per_degree
        if heading in names:
            colour = GOLD if heading == 0 else TEXT
            labels.append(label("H%d" % h, names[heading], rect((0.5, 0.5), (0.5, 0.5), (x, 3), (44, 22)), 17, colour))
        else:
            labels.append(label("H%d" % h, str(heading), rect((0.5, 0.5), (0.5, 0.5), (x, 3), (44, 18)), 11, TEXT_DIM))
        labels.append(obj("T%d" % h, [rect((0.5, 0), (0.5, 0), (x, 2), (2, 6 if heading % 45 else 9)),
                                      image(TEXT_DIM if heading % 45 else TEXT)]))
    strip = obj("Strip", [rect((0.5, 0.5), (0.5, 0.5), (0, 0), (360 * per_degree, 34))], labels)
    return obj("Compass", [rect((0.5, 1), (0.5, 1), (0, -12), (width, 34)), image([0.03, 0.04, 0.06, 0.55], raycast=False),
                           {"type": "UiScrollList", "horizontal": False, "vertical": False},
                           {"type": "Compass", "CompassImage": "Strip", "StripWidth": 360 * per_degree}],
               [strip, obj("Needle", [rect((0.5, 0), (0.5, 1), (0, 0), (3, 10)), image(GOLD)])])


def zone_rings():
    return [obj("DeadArea", [rect((0.5, 0.5), (0.5, 0.5), (0, 0), (10, 10)),
                             image([0.35, 0.6, 1.0, 0.9], "Textures/Hud/Ring")], active=False),
            obj("SafeArea", [rect((0.5, 0.5), (0.5, 0.5), (0, 0), (10, 10)),
                             image([1, 1, 1, 0.95], "Textures/Hud/Ring")], active=False)]


def player_marker(size):
    return obj("Player", [rect((0.5, 0.5), (0.5, 0.5), (0, 0), (size, size)), image(GOLD, "Textures/Hud/Dot")],
               [obj("Heading", [rect((0.5, 0.5), (0.5, 0.5), (0, size), (size * 0.55, size * 0.55)),
                                image(TEXT, "Textures/Hud/Dot")])])


def minimap():
    size, picture = 200, 700
    map_picture = obj("Picture", [rect((0.5, 0.5), (0.5, 0.5), (0, 0), (picture, picture)),
                                  image([1, 1, 1, 1], "Textures/Minimap/island")], zone_rings())
    frame = obj("MiniMap", [rect((1, 1), (1, 1), (-MARGIN, -MARGIN), (size, size)), image(PANEL_EDGE),
                            touch((1, 1), (1, 1), (-185, -16), (180, 180)),
                            {"type": "UiScrollList", "horizontal": False, "vertical": False},
                            {"type": "Minimap", "FixedPlayer": True, "MiniMap": "Picture", "SafeArea": "Picture/SafeArea",
                             "DeadArea": "Picture/DeadArea", "PlayerIndicator": "Player", "Heading": "Player/Heading",
                             "HeadingDistance": 11}],
                [map_picture, player_marker(14),
                 obj("Edge", [rect((0, 1), (0, 1), (0, 0), (size, 2)), image(GOLD)],
                     [], True)])
    return frame


def zone_box():
    # Under the minimap: the countdown to the next circle and the players alive.
    return obj("ZoneBox", [rect((1, 1), (1, 1), (-MARGIN, -MARGIN - 200 - GAP), (200, 30)), image(PANEL),
                           touch((1, 1), (1, 1), (-185, -16 - 180 - GAP), (180, 30))],
               [obj("Icon", [rect((0, 0.5), (0, 0.5), (8, 0), (16, 16)), image(TEXT, "Textures/Hud/Clock")]),
                label("Time", "", rect((0, 0.5), (0, 0.5), (30, 0), (60, 26)), 16, TEXT, "MiddleLeft"),
                label("Alive", "", rect((1, 0.5), (1, 0.5), (-8, 0), (110, 26)), 16, GOLD, "MiddleRight")])


def bars():
    # Desktop: bottom centre. Touch: bottom left, between the stick and the action buttons.
    w = 420
    return obj("Bars", [rect((0.5, 0), (0.5, 0), (0, MARGIN), (w, 60)), touch((0, 0), (0, 0), (340, MARGIN), (380, 60))],
               [value_bar("Health", HEALTH, 20, 0, True),
                value_bar("Armour", ARMOUR, 7, 24),
                value_bar("Boost", BOOST, 5, 35),
                obj("Survival", [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0],
                                  "anchoredPosition": [0, 44], "sizeDelta": [0, 10]}],
                    [value_bar("Food", FOOD, 7, 0, anchors=((0, 0), (0.5, 0)), inset=4),
                     value_bar("Water", WATER, 7, 0, anchors=((0.5, 0), (1, 0)), inset=4)])])


def fuel():
    # Above the bars while the character drives a car: the tank, in litres, filling a bar.
    w = 420
    return obj("Fuel", [rect((0.5, 0), (0.5, 0), (0, MARGIN + 60 + GAP), (w, 26)), image(PANEL),
                        touch((0, 0), (0, 0), (340, MARGIN + 60 + GAP + 70 + GAP), (380, 26))],
               [obj("Icon", [rect((0, 0.5), (0, 0.5), (8, 0), (14, 14)), image(FUEL, "Textures/Hud/Dot")]),
                label("Label", "Fuel", rect((0, 0.5), (0, 0.5), (28, 0), (60, 22)), 14, TEXT, "MiddleLeft", "HudFuel"),
                obj("Tank", [rect((0, 0.5), (0, 0.5), (92, 0), (w - 100, 14))],
                    [value_bar("Bar", FUEL, 14, 0, True, anchors=((0, 0), (1, 0)))])], active=False)


def ammo():
    return obj("Ammo", [rect((1, 0), (1, 0), (-MARGIN, MARGIN), (200, 70)), image(PANEL),
                        touch((0, 0), (0, 0), (340, MARGIN + 60 + GAP), (200, 70))],
               [obj("Accent", [rect((0, 0), (0, 0), (0, 0), (3, 0), anchor_max=(0, 1)), image(GOLD)]),
                label("Weapon", "", rect((0.5, 1), (0.5, 1), (0, -6), (184, 18)), 13, TEXT_DIM, "MiddleCenter"),
                label("Text", "", rect((0.5, 0), (0.5, 0), (0, 6), (184, 40)), 30, TEXT, "MiddleCenter")])


def crosshair():
    lines = []
    for name, pos, size in (("L", (-13, 0), (10, 2)), ("R", (13, 0), (10, 2)), ("U", (0, 13), (2, 10)),
                            ("D", (0, -13), (2, 10)), ("Dot", (0, 0), (3, 3))):
        lines.append(obj(name, [rect((0.5, 0.5), (0.5, 0.5), pos, size), image([1, 1, 1, 0.9])]))
    hits = []
    for name, pos in (("A", (-9, 9)), ("B", (9, 9)), ("C", (-9, -9)), ("D", (9, -9))):
        hits.append(obj(name, [rect((0.5, 0.5), (0.5, 0.5), pos, (6, 6)), image(DANGER, "Textures/Hud/Dot")]))
    scope = obj("Scope", [fill()],
                [obj("Lens", [rect((0.5, 0.5), (0.5, 0.5), (0, 0), (720, 720)), image([1, 1, 1, 1], "Textures/Hud/Scope")]),
                 obj("Left", [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0.5, 1], "pivot": [0, 0.5],
                               "anchoredPosition": [0, 0], "sizeDelta": [-360, 0]}, image([0, 0, 0, 1])]),
                 obj("Right", [{"type": "RectTransform", "anchorMin": [0.5, 0], "anchorMax": [1, 1], "pivot": [1, 0.5],
                                "anchoredPosition": [0, 0], "sizeDelta": [-360, 0]}, image([0, 0, 0, 1])])],
                active=False)
    return [scope,
            obj("Crosshair", [fill(), {"type": "Crosshair", "CrosshairImg": "Aim", "CrosshairZoomImg": "/PlayerHUD/Hud/Scope",
                                       "CrosshairHit": "Hit", "HitDuration": 0.2}],
                [obj("Aim", [rect((0.5, 0.5), (0.5, 0.5), (0, 0), (40, 40))], lines),
                 obj("Hit", [rect((0.5, 0.5), (0.5, 0.5), (0, 0), (30, 30))], hits, active=False)])]


def kill_feed():
    return obj("KillFeed", [rect((0.5, 0.5), (0.5, 0.5), (0, 150), (460, 70)),
                            {"type": "KillFeedPopup", "Frame": "Frame", "KillCount": "Frame/Count",
                             "KillDetail": "Frame/Detail", "Duration": 3}],
               [obj("Frame", [fill(), image(PANEL)],
                    [obj("Accent", [rect((0, 1), (0, 1), (0, 0), (460, 2), anchor_max=(1, 1)), image(GOLD)]),
                     label("Count", "", rect((0.5, 1), (0.5, 1), (0, -6), (440, 30)), 24, GOLD),
                     label("Detail", "", rect((0.5, 0), (0.5, 0), (0, 6), (440, 26)), 16, TEXT)], active=False)])


def badges():
    # The manager's point is the right end of the column; badges hang down from it.
    return obj("KillBadges", [rect((0, 1), (0, 1), (MARGIN + 320, -MARGIN), (0, 0)),
                              touch((0, 1), (0, 1), (50 + 320, -170), (0, 0)),
                              {"type": "GUIKillBadgeManager", "killBadge": "ui/KillBadge", "LifeTime": 5, "ShowLimit": 4}])


def hud():
    b = bars()
    children = [
        obj("DamageFlash", [fill(), image([0.85, 0.05, 0.05, 0], "Textures/Hud/Vignette"),
                            {"type": "ScreenDamage", "DamageSprite": ".", "FadeSpeed": 15}]),
        *crosshair(),
        compass(), minimap(), zone_box(), badges(), kill_feed(), b, fuel(), ammo(),
        label("Countdown", "", rect((0.5, 0.5), (0.5, 0.5), (0, 90), (600, 70)), 56, GOLD),
        obj("Banner", [rect((0.5, 1), (0.5, 1), (0, -60), (720, 40)), image(PANEL),
                       touch((0.5, 1), (0.5, 1), (0, -60), (560, 40))],
            [label("Text", "", fill(8), 20, TEXT)], active=False),
        obj("ZoneWarning", [rect((0.5, 0), (0.5, 0), (0, 150), (460, 36)), image([0.45, 0.06, 0.05, 0.85]),
                            touch((0.5, 1), (0.5, 1), (0, -108), (460, 36))],
            [label("Text", "You are outside the safe zone!", fill(6), 18, TEXT, key="HudOutsideZone")], active=False),
        obj("Prompt", [rect((0.5, 0), (0.5, 0), (0, 200), (420, 44)), image(PANEL)],
            [label("Text", "", fill(6), 20, GOLD)], active=False),
        label("Keys", "", rect((0, 0), (0, 0), (MARGIN, MARGIN), (520, 22)), 13, TEXT_DIM, "MiddleLeft", "HudKeysHint",
              [{"type": "TouchPlacement", "HideOnTouch": True}]),
    ]
    return obj("Hud", [fill()], children)


# ---------------------------------------------------------------------------
# Pages
# ---------------------------------------------------------------------------

def map_page():
    size = 600
    picture = obj("Picture", [rect((0.5, 0.5), (0.5, 0.5), (0, 0), (size, size)),
                              image([1, 1, 1, 1], "Textures/Minimap/island")], zone_rings() + [player_marker(18)])
    view = obj("View", [rect((0, 0), (0, 0), (MARGIN, MARGIN), (size, size)), image(PANEL_EDGE),
                        {"type": "UiScrollList", "horizontal": False, "vertical": False},
                        {"type": "Minimap", "FixedPlayer": False, "MiniMap": "Picture", "SafeArea": "Picture/SafeArea",
                         "DeadArea": "Picture/DeadArea", "PlayerIndicator": "Picture/Player",
                         "Heading": "Picture/Player/Heading", "HeadingDistance": 14,
                         "TimeText": "/PlayerHUD/Map/Panel/Side/Time"}], [picture])
    side = obj("Side", [rect((1, 0), (1, 0), (-MARGIN, MARGIN), (200, size))],
               [label("NextLabel", "Next zone", rect((0.5, 1), (0.5, 1), (0, 0), (200, 24)), 14, TEXT_DIM, "MiddleLeft",
                      "HudNextZone"),
                label("Time", "", rect((0.5, 1), (0.5, 1), (0, -26), (200, 40)), 32, TEXT, "MiddleLeft"),
                obj("Legend", [rect((0.5, 1), (0.5, 1), (0, -90), (200, 84))],
                    [obj("SafeKey", [rect((0, 1), (0, 1), (0, 0), (16, 16)), image([1, 1, 1, 1], "Textures/Hud/Ring")]),
                     label("SafeText", "Safe zone", rect((0, 1), (0, 1), (24, 2), (176, 20)), 14, TEXT, "MiddleLeft",
                           "HudSafeZone"),
                     obj("DeadKey", [rect((0, 1), (0, 1), (0, -28), (16, 16)), image([0.35, 0.6, 1, 1], "Textures/Hud/Ring")]),
                     label("DeadText", "Closing zone", rect((0, 1), (0, 1), (24, -26), (176, 20)), 14, TEXT, "MiddleLeft",
                           "HudClosingZone"),
                     obj("YouKey", [rect((0, 1), (0, 1), (2, -56), (12, 12)), image(GOLD, "Textures/Hud/Dot")]),
                     label("YouText", "You", rect((0, 1), (0, 1), (24, -54), (176, 20)), 14, TEXT, "MiddleLeft", "HudYou")]),
                button("ZoomIn", "+", rect((0, 0), (0, 0), (0, 0), (60, 60)), "Zoom", 1.0, "/PlayerHUD/Map/Panel/View", size=30),
                button("ZoomOut", "-", rect((0, 0), (0, 0), (68, 0), (60, 60)), "Zoom", -1.0, "/PlayerHUD/Map/Panel/View",
                       size=30)])
    return page_frame("Map", "HudMap", "Map", size + 3 * MARGIN + 200, size + 56 + 2 * MARGIN, [view, side])


def slot(name, key, caption, equip, tag, pos, size):
    comps = [rect((0, 1), (0, 1), pos, size), image(PANEL_LIGHT, raycast=True),
             {"type": "GUIItemCollector", "Icon": "Icon", "Num": "Num", "Name": "Name", "Type": "Equipped"},
             {"type": "GUIItemEquipped", "Type": equip, "Tag": tag},
             {"type": "DragItem"}, {"type": "DropSwapItem"}, {"type": "TooltipTrigger"}]
    return obj(name, comps, [
        label("Slot", caption, rect((0, 1), (0, 1), (6, -3), (size[0] - 12, 16)), 11, TEXT_DIM, "MiddleLeft", key),
        obj("Icon", [rect((0.5, 0.5), (0.5, 0.5), (0, 2), (size[1] - 30, size[1] - 30)), image([1, 1, 1, 1], aspect=True)]),
        label("Name", "", rect((0.5, 0), (0.5, 0), (0, 3), (size[0] - 8, 14)), 11, TEXT),
        label("Num", "", rect((1, 1), (1, 1), (-5, -3), (40, 16)), 12, GOLD, "MiddleRight")])


def grid_column(name, title_key, title, area, loader, columns, x, width, height):
    content_w = columns * (CELL + CELL_GAP) + CELL_GAP
    content = obj("Content", [rect((0, 1), (0, 1), (0, 0), (content_w, 10))])
    empty = label("Empty", "", rect((0.5, 1), (0.5, 1), (0, -40), (width - 20, 24)), 14, TEXT_DIM, "MiddleCenter",
                  "InventoryNothingNearby" if area == "Ground" else "InventoryNothingCarried")
    view = obj("Grid", [rect((0, 1), (0, 1), (0, -34), (width, height - 34)), image([0, 0, 0, 0.25], raycast=True),
                        {"type": "UiScrollList", "content": "Content", "horizontal": False, "vertical": True},
                        {"type": "DropItemArea", "Type": area},
                        dict({"type": loader, "Canvas": "Content", "Item": "ui/ItemCell", "Size": columns,
                              "Spacing": CELL_GAP, "EmptyText": "Empty"},
                             **({"Radius": 2.5} if loader == "GUIItemGroundLoader" else {}))],
               [content, empty])
    return obj(name, [rect((0, 1), (0, 1), (x, -56 - MARGIN), (width, height))],
               [label("Title", title, rect((0, 1), (0, 1), (0, 0), (width, 28)), 17, TEXT_DIM, "MiddleLeft", title_key),
                view])


def inventory_page():
    height = 720 - 2 * 24 - 56 - 2 * MARGIN - 26
    ground_w = 3 * (CELL + CELL_GAP) + CELL_GAP
    own_w = 5 * (CELL + CELL_GAP) + CELL_GAP
    slot_w, slot_h = 112, 84
    equip_w = 2 * slot_w + GAP
    width = ground_w + own_w + equip_w + 2 * 16 + 2 * MARGIN
    x0 = MARGIN
    x1 = x0 + ground_w + 16
    x2 = x1 + own_w + 16
    slots = []
    layout = [("Head", "SlotHead", "Helmet", "Head", ""), ("Armor", "SlotArmor", "Vest", "Armor", ""),
              ("Backpack", "SlotBackpack", "Backpack", "BackPack", ""), ("Grenade", "SlotGrenade", "Throwable", "Grenade", ""),
              ("Primary1", "SlotPrimary1", "Primary 1", "PrimaryGun", "Back1"),
              ("Primary2", "SlotPrimary2", "Primary 2", "PrimaryGun", "Back2"),
              ("Secondary", "SlotSecondary", "Sidearm", "SecondaryGun", ""), ("Melee", "SlotMelee", "Melee", "MeleeWeapon", "")]
    for i, (name, key, caption, equip, tag) in enumerate(layout):
        col, row = i % 2, i // 2
        slots.append(slot(name, key, caption, equip, tag, (col * (slot_w + GAP), -34 - row * (slot_h + GAP)), (slot_w, slot_h)))
    equipment = obj("Equipment", [rect((0, 1), (0, 1), (x2, -56 - MARGIN), (equip_w, height)),
                                  {"type": "GUIItemEquippedLoader"}],
                    [label("Title", "Equipment", rect((0, 1), (0, 1), (0, 0), (equip_w, 28)), 17, TEXT_DIM, "MiddleLeft",
                           "InventoryEquipment")] + slots)
    hint = obj("Hint", [rect((0.5, 0), (0.5, 0), (0, 8), (width - 40, 22))],
               [label("Desktop", "", fill(), 13, TEXT_DIM, "MiddleCenter", "InventoryHintDesktop",
                      [{"type": "TouchPlacement", "HideOnTouch": True}])])
    touch_hint = label("TouchHint", "", rect((0.5, 0), (0.5, 0), (0, 8), (width - 40, 22)), 13, TEXT_DIM, "MiddleCenter",
                       "InventoryHintTouch")
    # Only one of the two hints shows: the touch one is hidden on desktop by the HUD script below.
    page = page_frame("Inventory", "InventoryTitle", "Inventory", width, 720 - 48, [
        grid_column("Ground", "InventoryNearby", "Nearby", "Ground", "GUIItemGroundLoader", 3, x0, ground_w, height),
        grid_column("Own", "InventoryCarried", "Carried", "Inventory", "GUIPlayerItemLoader", 5, x1, own_w, height),
        equipment, hint, touch_hint])
    page["children"] += [details_tooltip(), actions_tooltip(), drop_dialog()]
    return page


def details_tooltip():
    panel = obj("Panel", [rect((0, 0), (0, 1), (0, 0), (280, 96)), image([0.03, 0.04, 0.06, 0.96])],
                [obj("Accent", [rect((0, 1), (0, 1), (0, 0), (280, 2)), image(GOLD)]),
                 label("Header", "", rect((0, 1), (0, 1), (12, -8), (256, 24)), 17, GOLD, "MiddleLeft"),
                 obj("Content", [rect((0, 1), (0, 1), (12, -36), (256, 54)),
                                 {"type": "UiText", "text": "", "fontSize": 13, "color": TEXT, "alignment": "UpperLeft",
                                  "wrap": True}])], active=False)
    return obj("Details", [fill(), {"type": "TooltipDetails", "Header": "Panel/Header", "Content": "Panel/Content",
                                    "Panel": "Panel"}], [panel])


def actions_tooltip():
    target = "/PlayerHUD/Inventory/Actions"
    w, h = 170, 52

    def buttons(name, entries):
        kids = []
        for i, (bname, key, caption, message, colour) in enumerate(entries):
            kids.append(button(bname, caption, rect((0, 1), (0, 1), (6, -6 - i * (h + 6)), (w - 12, h)), message,
                               target=target, key=key, colour=colour, size=18))
        return obj(name, [rect((0, 1), (0, 1), (0, 0), (w, len(entries) * (h + 6) + 6)), image(PANEL)], kids, active=False)

    panel = obj("Panel", [rect((0, 0), (0, 1), (0, 0), (w, 3 * (h + 6) + 6))],
                [buttons("Inventory", [("Use", "InventoryUse", "Use", "Use", PANEL_LIGHT),
                                       ("Drop", "InventoryDrop", "Drop", "Delete", [0.35, 0.12, 0.1, 0.95])]),
                 buttons("Equipped", [("Use", "InventoryUse", "Use", "Use", PANEL_LIGHT),
                                      ("Unequip", "InventoryUnequip", "Unequip", "Unequip", PANEL_LIGHT),
                                      ("Drop", "InventoryDrop", "Drop", "Delete", [0.35, 0.12, 0.1, 0.95])]),
                 buttons("Ground", [("PickUp", "InventoryPickUp", "Pick Up", "PickUp", [0.12, 0.3, 0.18, 0.95])])],
                active=False)
    return obj("Actions", [fill(), {"type": "TooltipUsing", "Panel": "Panel"}], [panel])


def drop_dialog():
    target = "/PlayerHUD/Inventory/DropDialog"
    w, h = 420, 210
    field = obj("Number", [rect((0.5, 1), (0.5, 1), (0, -76), (120, 56)), image([0.02, 0.03, 0.04, 1], raycast=True),
                           {"type": "UiInputField", "text": "1", "contentType": "IntegerNumber", "characterLimit": 6,
                            "fontSize": 26, "textColor": TEXT, "alignment": "MiddleCenter",
                            "onEndEdit": [{"target": target, "message": "UpdateNumber"}]}])
    return obj("DropDialog", [fill(), image(SCRIM, raycast=True),
                              {"type": "TooltipTrade", "Number": "Box/Number", "Title": "Box/Title"}],
               [obj("Box", [rect((0.5, 0.5), (0.5, 0.5), (0, 0), (w, h)), image(PANEL)],
                    [obj("Accent", [rect((0, 1), (0, 1), (0, 0), (w, 2)), image(GOLD)]),
                     label("Title", "", rect((0.5, 1), (0.5, 1), (0, -12), (w - 40, 30)), 20, TEXT),
                     button("Less", "-", rect((0.5, 1), (0.5, 1), (-100, -76), (64, 56)), "Less", target=target, size=30),
                     field,
                     button("More", "+", rect((0.5, 1), (0.5, 1), (100, -76), (64, 56)), "More", target=target, size=30),
                     button("All", "All", rect((0.5, 1), (0.5, 1), (172, -76), (64, 56)), "All", target=target, key="TradeAll",
                            size=16),
                     button("Cancel", "Cancel", rect((0.5, 0), (0.5, 0), (-96, 16), (176, 52)), "Cancel", target=target,
                            key="TradeCancel"),
                     button("Ok", "Drop", rect((0.5, 0), (0.5, 0), (96, 16), (176, 52)), "Ok", target=target, key="InventoryDrop",
                            colour=[0.55, 0.42, 0.0, 1], caption_colour=TEXT)])],
               active=False)


def scoreboard_page():
    w = 560
    header = obj("Header", [rect((0, 1), (0, 1), (MARGIN, -56 - 12), (w - 2 * MARGIN, 28))],
                 [label("Name", "Player", rect((0, 0.5), (0, 0.5), (12, 0), (300, 24)), 14, TEXT_DIM, "MiddleLeft",
                        "ScoreboardName"),
                  label("Kills", "Kills", rect((1, 0.5), (1, 0.5), (-110, 0), (90, 24)), 14, TEXT_DIM, "MiddleCenter",
                        "ScoreboardKills"),
                  label("Deads", "Deaths", rect((1, 0.5), (1, 0.5), (-12, 0), (90, 24)), 14, TEXT_DIM, "MiddleCenter",
                        "ScoreboardDeaths")])
    rows = obj("Rows", [rect((0, 1), (0, 1), (MARGIN, -56 - 44), (w - 2 * MARGIN, 400)),
                        {"type": "UiScrollList", "content": "Content", "horizontal": False, "vertical": True}],
               [obj("Content", [rect((0, 1), (0, 1), (0, 0), (w - 2 * MARGIN, 10)),
                                {"type": "GUIScoreBarLoader", "Canvas": ".", "GUIScorePrefab": "ui/ScoreRow",
                                 "GUITeamPrefab": "ui/TeamRow"}])])
    page = page_frame("Scoreboard", "ScoreboardTitle", "Scoreboard", w, 56 + 44 + 400 + MARGIN, [header, rows])
    # The scoreboard is a glance: the controls stay live under it.
    page["components"][1] = image(CLEAR)
    return page


def empty_page(name, key, title):
    # Filled by the storage and crafting screens; the page exists so that it can be opened by name.
    return page_frame(name, key, title, 900, 560, [obj("Content", [rect((0.5, 0), (0.5, 0), (0, MARGIN), (860, 460))])])


def player_hud():
    pages = [map_page(), inventory_page(), scoreboard_page(), empty_page("Craft", "CraftTitle", "Crafting"),
             empty_page("InventoryStock", "InventoryStorage", "Storage"),
             empty_page("InventoryTrade", "InventoryStorage", "Storage")]
    # The touch hint shows on touch screens only.
    inv = pages[1]
    for child in inv["children"][0]["children"]:
        if child["name"] == "TouchHint":
            child["components"].append({"type": "TouchPlacement", "anchorMin": [0.5, 0], "anchorMax": [0.5, 0],
                                        "pivot": [0.5, 0], "anchoredPosition": [0, 8], "sizeDelta": [900, 22],
                                        "HideOnDesktop": True})
    drag = obj("DragImage", [rect((0, 0), (0.5, 0.5), (0, 0), (64, 64)), image([1, 1, 1, 0.9]),
                             {"type": "DragIconHanddle"}], active=True)
    names = [p["name"] for p in pages]
    return {
        "name": "PlayerHUD",
        "components": [
            {"type": "Canvas", "sortingOrder": 50, "referenceResolution": [1280, 720], "matchWidthOrHeight": 1},
            {"type": "PlayerHUDCanvas", "Canvas": "Hud", "Pages": names, "LockMousePages": ["Scoreboard"],
             "HPbar": "Hud/Bars/Health", "ArmorBar": "Hud/Bars/Armour", "BoostBar": "Hud/Bars/Boost",
             "SurvivalBars": "Hud/Bars/Survival", "FoodBar": "Hud/Bars/Survival/Food",
             "WaterBar": "Hud/Bars/Survival/Water", "MiniMap": "Hud/MiniMap", "Map": "Map/Panel/View",
             "AmmoPanel": "Hud/Ammo", "AmmoText": "Hud/Ammo/Text", "WeaponText": "Hud/Ammo/Weapon",
             "ZonePanel": "Hud/ZoneBox", "AliveText": "Hud/ZoneBox/Alive", "ZoneTimeText": "Hud/ZoneBox/Time",
             "FuelPanel": "Hud/Fuel", "FuelBar": "Hud/Fuel/Tank/Bar",
             "CountdownText": "Hud/Countdown", "BroadcastText": "Hud/Banner/Text", "BroadcastPanel": "Hud/Banner",
             "PromptText": "Hud/Prompt/Text", "PromptPanel": "Hud/Prompt", "ZoneWarning": "Hud/ZoneWarning",
             "CrosshairMarks": "Hud/Crosshair", "KillFeed": "Hud/KillFeed"},
        ],
        "children": [hud()] + pages + [drag],
    }


def item_cell():
    return {"name": "ItemCell", "components": [
        rect((0, 1), (0, 1), (0, 0), (CELL, CELL)), image(PANEL_LIGHT, raycast=True),
        {"type": "GUIItemCollector", "Icon": "Icon", "Num": "Num", "Name": "Name", "Type": "Inventory"},
        {"type": "DragItem"}, {"type": "DropSwapItem"}, {"type": "TooltipTrigger"}],
        "children": [
            obj("Icon", [rect((0.5, 1), (0.5, 1), (0, -6), (56, 56)), image([1, 1, 1, 1], aspect=True)]),
            label("Name", "", rect((0.5, 0), (0.5, 0), (0, 3), (CELL - 6, 16)), 11, TEXT),
            label("Num", "", rect((1, 1), (1, 1), (-4, -2), (44, 16)), 13, GOLD, "MiddleRight")]}


def kill_badge():
    return {"name": "KillBadge", "components": [rect((0.5, 0.5), (0.5, 0.5), (0, 0), (320, 26)),
                                                 {"type": "GUIKillBadge", "KillText": "Text"}],
            "children": [obj("Back", [fill(1), image([0, 0, 0, 0.45])]),
                         label("Text", "", rect((0, 0.5), (0, 0.5), (10, 0), (300, 24)), 15, TEXT, "MiddleLeft")]}


def score_row():
    w = 520
    return {"name": "ScoreRow", "components": [rect((0, 1), (0, 1), (0, 0), (w, 36)),
                                                {"type": "GUIScoreBar", "Name": "Name", "Kills": "Kills", "Deads": "Deads",
                                                 "Highlight": "Mine"}],
            "children": [obj("Back", [fill(2), image(PANEL_LIGHT)]),
                         obj("Mine", [rect((0, 0.5), (0, 0.5), (0, 0), (4, 32)), image(GOLD)], active=False),
                         label("Name", "", rect((0, 0.5), (0, 0.5), (12, 0), (300, 30)), 17, TEXT, "MiddleLeft"),
                         label("Kills", "", rect((1, 0.5), (1, 0.5), (-110, 0), (90, 30)), 17, TEXT),
                         label("Deads", "", rect((1, 0.5), (1, 0.5), (-12, 0), (90, 30)), 17, TEXT_DIM)]}


def team_row():
    return {"name": "TeamRow", "components": [rect((0, 1), (0, 1), (0, 0), (520, 32)),
                                               {"type": "GUITeamBar", "TeamName": "Name"}],
            "children": [label("Name", "", rect((0, 0.5), (0, 0.5), (4, -2), (500, 28)), 18, GOLD, "MiddleLeft"),
                         obj("Line", [rect((0, 0), (0, 0), (0, 2), (520, 2)), image(GOLD)])]}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", default=os.path.join(here, "..", "data"))
    args = parser.parse_args()
    out = os.path.join(args.data, "templates", "ui")
    for name, content in (("PlayerHUD", player_hud()), ("ItemCell", item_cell()), ("KillBadge", kill_badge()),
                          ("ScoreRow", score_row()), ("TeamRow", team_row())):
        with open(os.path.join(out, name + ".json"), "w") as f:
            json.dump(content, f, indent=1)
            f.write("\n")


if __name__ == "__main__":
    main()
