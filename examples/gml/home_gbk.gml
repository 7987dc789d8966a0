<?xml version="1.0" encoding="GBK"?>
<ESRGrammar>
<list name="rooms">
<word ID="1">客厅</word>
<word ID="2" text="卧室"/>
<word ID="3" text="kitchen"/>
</list>
<scene name="home">
<sentence name="lights" ID="10">
打开`开
<listref ref="rooms"/>
电灯`灯
</sentence>
<sentence ID="11">
关闭`关
<listref ref="rooms"/>
<instant>
<word ID="1" text="电灯"/>
<word ID="2">灯</word>
</instant>
</sentence>
{(turn on`switch on) [rooms] (light)}:"20"
{(turn off`switch off) [rooms] (light)}
</scene>
</ESRGrammar>
