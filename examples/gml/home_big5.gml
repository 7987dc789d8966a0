<?xml version="1.0" encoding="BIG5"?>
<ESRGrammar>
<list name="rooms">
<word ID="1">客廳</word>
<word ID="2" text="臥室"/>
<word ID="3" text="kitchen"/>
</list>
<scene name="home">
<sentence name="lights" ID="10">
打開`開
<listref ref="rooms"/>
電燈`燈
</sentence>
<sentence ID="11">
關閉`關
<listref ref="rooms"/>
<instant>
<word ID="1" text="電燈"/>
<word ID="2">燈</word>
</instant>
</sentence>
{(turn on`switch on) [rooms] (light)}:"20"
{(turn off`switch off) [rooms] (light)}
</scene>
</ESRGrammar>
